// SPDX-License-Identifier: MIT
#include "window_thread.h"

#include <utility>

namespace kavrel::ui::win32 {

void WindowThread::Post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(work));
  }
  PostMessageW(window_, kRunPosted, 0, 0);
}

void WindowThread::RunPosted() {
  std::deque<std::function<void()>> ready;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping empties the queue under the lock but leaves the work to run outside it, so work may
    // itself call Post without deadlock.
    ready.swap(queue_);
  }
  for (auto& work : ready) work();
}

}  // namespace kavrel::ui::win32
