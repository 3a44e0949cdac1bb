// SPDX-License-Identifier: MIT
#include "controller_worker.h"

#include <QMetaObject>

namespace kavrel::ui {

ControllerWorker::ControllerWorker() : thread_([this] { Run(); }) {}

ControllerWorker::~ControllerWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ControllerWorker::Post(QObject* context, Call call, Done done) {
  ++outstanding_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back({context, std::move(call), std::move(done)});
  }
  wake_.notify_all();
}

void ControllerWorker::Finish(Call last) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Job& job : queue_) {
      if (job.counted) --outstanding_;
    }
    queue_.clear();
    queue_.push_back({nullptr, std::move(last), {}, false});
  }
  wake_.notify_all();
}

void ControllerWorker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    const int result = job.call();
    if (job.counted) {
      QMetaObject::invokeMethod(
          this, [this, job = std::move(job), result] { Deliver(job, result); }, Qt::QueuedConnection);
    }
    lock.lock();
  }
}

// The count goes down after done, so a completion that posts the next call
// never lets the worker look idle in between.
void ControllerWorker::Deliver(const Job& job, int result) {
  if (job.context && job.done) job.done(result);
  --outstanding_;
  emit Completed(result);
}

}  // namespace kavrel::ui
