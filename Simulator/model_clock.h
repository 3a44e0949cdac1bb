// SPDX-License-Identifier: MIT
// The controllers' sense of time: the host's steady clock plus whatever the
// control language has advanced it by. Timed behaviour (RTC, watchdog, moving
// G-sensor axes, battery count-down) is computed from it on demand, so no
// timer runs while the line is idle.
#pragma once

#include <chrono>

namespace kavrel::sim {

class ModelClock {
 public:
  using Duration = std::chrono::steady_clock::duration;

  ModelClock() : start_(std::chrono::steady_clock::now()) {}

  // Time since the simulator started, advances included.
  Duration Now() const { return std::chrono::steady_clock::now() - start_ + advanced_; }

  void Advance(Duration by) { advanced_ += by; }

 private:
  std::chrono::steady_clock::time_point start_;
  Duration advanced_{};
};

// Whole seconds between two model times.
inline long WholeSeconds(ModelClock::Duration from, ModelClock::Duration to) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(to - from).count());
}

}  // namespace kavrel::sim
