// SPDX-License-Identifier: MIT
// The one thread that talks to the controller. The library's calls block
// until the controller answers or the time-out ends, so none of them runs on
// the user-interface thread: a window posts each call here, the calls run one
// at a time in the order posted, and each call's completion comes back to the
// user-interface thread in that same order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "services.h"

namespace kavrel::ui {

class ControllerWorker {
 public:
  using Call = std::function<int()>;
  using Done = std::function<void(int result)>;

  // Completions are delivered on ui's thread.
  explicit ControllerWorker(UiThread& ui);
  // Runs what is queued (after Finish, the last call only) and joins the thread.
  ~ControllerWorker();
  ControllerWorker(const ControllerWorker&) = delete;
  ControllerWorker& operator=(const ControllerWorker&) = delete;

  // Queues call; done(result) runs afterwards on the user-interface thread,
  // unless context has expired by then.
  void Post(std::weak_ptr<void> context, Call call, Done done = {});

  // A window closing: the calls not started are dropped, last runs after the
  // one under way. The worker stays usable for later windows.
  void Finish(Call last);

  // Nothing queued, running or waiting to be delivered.
  bool Idle() const { return outstanding_.load() == 0; }

  // Told of every completion, with its result, after its done; on the
  // user-interface thread. An empty function stops the telling.
  void WatchCompletions(std::function<void(int result)> watcher) { watcher_ = std::move(watcher); }

 private:
  struct Job {
    std::weak_ptr<void> context;
    Call call;
    Done done;
    bool counted = true;
  };

  void Run();
  void Deliver(const Job& job, int result);

  UiThread& ui_;
  std::function<void(int result)> watcher_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::atomic<int> outstanding_{0};
  // Expires with the worker, so deliveries still queued do nothing.
  std::shared_ptr<ControllerWorker*> self_ = std::make_shared<ControllerWorker*>(this);
  std::thread thread_;
};

}  // namespace kavrel::ui
