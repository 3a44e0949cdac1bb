// SPDX-License-Identifier: MIT
// The blocking queued call from library threads to the user-interface thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <optional>
#include <thread>

#include "callback_target.h"
#include "harness.h"
#include "system_services.h"
#include "ui_handoff.h"

namespace kavrel::test {
namespace {

using ui::UiHandoff;

// A library thread's call, with what came of it.
class Caller {
 public:
  // The thread holds its own copy of the handoff and the task. What the task captured by reference
  // is still the test's, and has to outlive the thread.
  Caller(const UiHandoff& handoff, UiHandoff::Task task)
      : thread_([this, handoff, task = std::move(task)] { result_ = handoff.Run(task) ? 1 : 0; }) {}
  // Tests declare the variables their task refers to before the Caller, so this join ends the
  // thread before those variables go.
  ~Caller() { Join(); }

  bool Returned() const { return result_ >= 0; }
  // Waits for the call's end, which must come without the UI thread's help.
  bool Join() {
    // A second call, such as the destructor's after a test's own, skips the join and gives the
    // same answer.
    if (thread_.joinable()) thread_.join();
    return result_ == 1;
  }

 private:
  // Holds -1 while the call runs, then 1 if Run reported the task done or 0 if not. It stands
  // before thread_ so that it is initialised before the thread can write it.
  std::atomic<int> result_{-1};
  std::thread thread_;
};

TEST(UiHandoffTest, RunsOnTheUserInterfaceThreadAndWaitsUntilDone) {
  const auto context = ui::MakeQtUiThread();
  const UiHandoff handoff(*context);
  QThread* ranOn = nullptr;
  std::optional<UiHandoff::Done> finish;
  Caller caller(handoff, [&](const UiHandoff::Done& done) {
    ranOn = QThread::currentThread();
    // Keeping done instead of calling it leaves the caller blocked, so the test chooses when the
    // task ends.
    finish = done;
  });

  ASSERT_TRUE(WaitUntil([&] { return finish.has_value(); }));
  EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
  EXPECT_FALSE(caller.Returned());
  (*finish)();
  EXPECT_TRUE(caller.Join());
}

TEST(UiHandoffTest, ClosingReleasesWaitersAndDropsWorkNotStarted) {
  auto context = ui::MakeQtUiThread();
  const UiHandoff handoff(*context);
  bool ran = false;
  Caller caller(handoff, [&](const UiHandoff::Done& done) {
    ran = true;
    done();
  });

  // This thread has handled no events yet, so the task cannot have started, whether or not the
  // caller has queued it by now.
  handoff.Close();
  EXPECT_FALSE(caller.Join());
  context.reset();
  // Gives a call left in the queue its chance to run; ran would then turn true.
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);

  Caller late(handoff, [&](const UiHandoff::Done& done) { done(); });
  EXPECT_FALSE(late.Join());
}

TEST(UiHandoffTest, ClosingReleasesATaskWaitingForItsEnd) {
  const auto context = ui::MakeQtUiThread();
  const UiHandoff handoff(*context);
  std::optional<UiHandoff::Done> finish;
  Caller caller(handoff, [&](const UiHandoff::Done& done) { finish = done; });
  ASSERT_TRUE(WaitUntil([&] { return finish.has_value(); }));

  handoff.Close();

  // Joined before finish is called, so only Close can have released the caller. The done that
  // follows has no waiter left.
  EXPECT_FALSE(caller.Join());
  (*finish)();
}

// The caller wakes from Close and the task's done races it; whichever gets
// there first, a task that ends after Close is not reported done.
TEST(UiHandoffTest, ADoneAfterCloseIsNeverReportedAsDone) {
  constexpr int kRounds = 50;
  for (int round = 0; round < kRounds; ++round) {
    const auto context = ui::MakeQtUiThread();
    const UiHandoff handoff(*context);
    std::optional<UiHandoff::Done> finish;
    Caller caller(handoff, [&](const UiHandoff::Done& done) { finish = done; });
    ASSERT_TRUE(WaitUntil([&] { return finish.has_value(); }));

    // How far the caller has got in waking when done is called varies from round to round, hence
    // the repeats; each order must give false.
    handoff.Close();
    (*finish)();

    EXPECT_FALSE(caller.Join()) << round;
  }
}

struct Window {
  int touched = 0;
};

TEST(CallbackTargetTest, ASessionNeverReachesAWindowAttachedAfterItBegan) {
  ui::CallbackTarget<Window> target;
  const auto thread = ui::MakeQtUiThread();
  Window first;
  const UiHandoff firstHandoff(*thread);
  target.Attach(first, firstHandoff);
  // The session starts while first is attached, so it must not carry over to second.
  const auto session = target.Begin();

  target.Detach(first, firstHandoff);
  Window second;
  const UiHandoff secondHandoff(*thread);
  target.Attach(second, secondHandoff);
  bool ran = false;
  // A handoff's RunNow refuses the user-interface thread, so a false obtained there would prove
  // little. The join handles no events, so the call must also return without that thread's help.
  std::thread callback([&] { ran = session.RunNow([](Window& window) { ++window.touched; }); });
  callback.join();

  EXPECT_FALSE(ran);
  EXPECT_EQ(first.touched + second.touched, 0);
  target.Detach(second, secondHandoff);
}

TEST(UiHandoffTest, RefusesToWaitOnItsOwnThread) {
  const auto context = ui::MakeQtUiThread();
  const UiHandoff handoff(*context);
  bool ran = false;

  // Waiting here would block the thread that has to run the task, so the call must return false at
  // once.
  EXPECT_FALSE(handoff.RunNow([&] { ran = true; }));
  // Shows that the refused task was not left in the queue either.
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace kavrel::test
