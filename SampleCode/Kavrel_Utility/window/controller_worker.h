// SPDX-License-Identifier: MIT
// The one thread that talks to the controller. The library's calls block
// until the controller answers or the time-out ends, so none of them runs on
// the user-interface thread: a window posts each call here, the calls run one
// at a time in the order posted, and each call's completion comes back to the
// user-interface thread in that same order.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kavrel::ui {

class ControllerWorker : public QObject {
  Q_OBJECT

 public:
  using Call = std::function<int()>;
  using Done = std::function<void(int result)>;

  // On the user-interface thread; completions are delivered there.
  ControllerWorker();
  // Runs what is queued (after Finish, the last call only) and joins the thread.
  ~ControllerWorker() override;

  // Queues call; done(result) runs afterwards on the user-interface thread,
  // unless context is gone by then.
  void Post(QObject* context, Call call, Done done = {});

  // A window closing: the calls not started are dropped, last runs after the
  // one under way. The worker stays usable for later windows.
  void Finish(Call last);

  // Nothing queued, running or waiting to be delivered.
  bool Idle() const { return outstanding_.load() == 0; }

 signals:
  // After each completion, with its result.
  void Completed(int result);

 private:
  struct Job {
    QPointer<QObject> context;
    Call call;
    Done done;
    bool counted = true;
  };

  void Run();
  void Deliver(const Job& job, int result);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::atomic<int> outstanding_{0};
  std::thread thread_;
};

}  // namespace kavrel::ui
