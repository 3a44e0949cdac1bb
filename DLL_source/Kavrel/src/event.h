// A manual-reset event: stays signalled until reset, wakes every waiter.
#pragma once

#include <atomic>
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
      signalled_.store(true, std::memory_order_release);
    }
    cv_.notify_all();
  }

  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_.store(false, std::memory_order_release);
  }

  bool IsSet() const { return signalled_.load(std::memory_order_acquire); }

  // True when signalled within the time. A reply usually comes within a few tens
  // of microseconds on a fast line, so the waiter first spins briefly on the flag
  // instead of paying for a sleep and a wake-up; then it sleeps.
  bool Wait(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto spinUntil = start + kSpin;
    while (Clock::now() < spinUntil) {
      if (IsSet()) return true;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_until(lock, start + timeout, [this] { return IsSet(); });
  }

 private:
  static constexpr std::chrono::microseconds kSpin{40};

  std::mutex mutex_;
  std::condition_variable cv_;
  std::atomic<bool> signalled_;
};

}  // namespace kavrel
