// The blocking queued call from library threads to the user-interface thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <optional>
#include <thread>

#include "harness.h"
#include "ui_handoff.h"

namespace kavrel::test {
namespace {

using ui::UiHandoff;

// A library thread's call, with what came of it.
class Caller {
 public:
  Caller(const UiHandoff& handoff, UiHandoff::Task task)
      : thread_([this, handoff, task = std::move(task)] { result_ = handoff.Run(task) ? 1 : 0; }) {}
  ~Caller() { Join(); }

  bool Returned() const { return result_ >= 0; }
  // Waits for the call's end, which must come without the UI thread's help.
  bool Join() {
    if (thread_.joinable()) thread_.join();
    return result_ == 1;
  }

 private:
  std::atomic<int> result_{-1};
  std::thread thread_;
};

TEST(UiHandoffTest, RunsOnTheUserInterfaceThreadAndWaitsUntilDone) {
  QObject context;
  const UiHandoff handoff(&context);
  QThread* ranOn = nullptr;
  std::optional<UiHandoff::Done> finish;
  Caller caller(handoff, [&](const UiHandoff::Done& done) {
    ranOn = QThread::currentThread();
    finish = done;
  });

  ASSERT_TRUE(WaitUntil([&] { return finish.has_value(); }));
  EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
  EXPECT_FALSE(caller.Returned());
  (*finish)();
  EXPECT_TRUE(caller.Join());
}

TEST(UiHandoffTest, ClosingReleasesWaitersAndDropsWorkNotStarted) {
  auto context = std::make_unique<QObject>();
  const UiHandoff handoff(context.get());
  bool ran = false;
  Caller caller(handoff, [&](const UiHandoff::Done& done) {
    ran = true;
    done();
  });

  handoff.Close();
  EXPECT_FALSE(caller.Join());
  context.reset();
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);

  Caller late(handoff, [&](const UiHandoff::Done& done) { done(); });
  EXPECT_FALSE(late.Join());
}

TEST(UiHandoffTest, ClosingReleasesATaskWaitingForItsEnd) {
  QObject context;
  const UiHandoff handoff(&context);
  std::optional<UiHandoff::Done> finish;
  Caller caller(handoff, [&](const UiHandoff::Done& done) { finish = done; });
  ASSERT_TRUE(WaitUntil([&] { return finish.has_value(); }));

  handoff.Close();

  EXPECT_FALSE(caller.Join());
  (*finish)();
}

TEST(UiHandoffTest, RefusesToWaitOnItsOwnThread) {
  QObject context;
  const UiHandoff handoff(&context);
  bool ran = false;

  EXPECT_FALSE(handoff.RunNow([&] { ran = true; }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace kavrel::test
