// SPDX-License-Identifier: MIT
// A manual-reset event: stays signalled until reset, wakes every waiter.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kavrel {

class Event {
 public:
  explicit Event(bool signalled) : signalled_(signalled) {}

  void Set() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      signalled_ = true;
    }
    cv_.notify_all();
  }

  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
  }

  // True when signalled within the time. The waiter sleeps at once rather than
  // spinning first: the reply is carried by the kernel's terminal input worker,
  // which the scheduler usually wakes on the waiter's own CPU, so a spinning
  // waiter holds up the very reply it waits for. On two busy cores a 40 µs spin
  // made the round trip 40 µs longer; sleeping costs one wake-up.
  bool Wait(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, timeout, [this] { return signalled_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_;
};

}  // namespace kavrel
