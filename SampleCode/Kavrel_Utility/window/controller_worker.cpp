// SPDX-License-Identifier: MIT
#include "controller_worker.h"

namespace kavrel::ui {

// The thread starts here and uses the other members at once, which is why thread_ is declared last
// in the class.
ControllerWorker::ControllerWorker(UiThread& ui) : ui_(ui), thread_([this] { Run(); }) {}

ControllerWorker::~ControllerWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ControllerWorker::Post(std::weak_ptr<void> context, Call call, Done done) {
  // Counted before it is queued, so Idle cannot report true while the call is on its way in.
  ++outstanding_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back({std::move(context), std::move(call), std::move(done)});
  }
  wake_.notify_all();
}

void ControllerWorker::Finish(Call last) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Job& job : queue_) {
      // Dropped calls never reach Deliver, so their share of the count is taken off here.
      if (job.counted) --outstanding_;
    }
    queue_.clear();
    queue_.push_back({{}, std::move(last), {}, false});
  }
  wake_.notify_all();
}

void ControllerWorker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // Stopping ends the loop only once the queue is empty, so calls already queued still run.
    if (queue_.empty()) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    // The call may block for long; without the lock held, Post and Finish need not wait for it.
    lock.unlock();
    const int result = job.call();
    if (job.counted) {
      // The last call from Finish is uncounted and reports no completion.
      ui_.Post([self = std::weak_ptr<ControllerWorker*>(self_), job = std::move(job), result] {
        if (auto worker = self.lock()) (*worker)->Deliver(job, result);
      });
    }
    lock.lock();
  }
}

// The count goes down after done, so a completion that posts the next call
// never lets the worker look idle in between.
void ControllerWorker::Deliver(const Job& job, int result) {
  if (job.done && job.context.lock()) job.done(result);
  --outstanding_;
  if (watcher_) watcher_(result);
}

}  // namespace kavrel::ui
