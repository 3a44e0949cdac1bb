// SPDX-License-Identifier: MIT
#include "page_backend.h"

#include <chrono>

#include "controller_line.h"

namespace kavrel::test {

namespace {
// Waits for a condition while letting user-interface events in, and reads the simulator's request
// count.
constexpr int kPollMs = 5;
}  // namespace

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    // The condition is tested before the deadline, so one that already holds succeeds even with no
    // time left.
    if (std::chrono::steady_clock::now() > deadline) return false;
    ProcessEvents(kPollMs);
  }
  return true;
}

size_t ControllerLine::Requests() { return std::stoul(Command("requests")); }

}  // namespace kavrel::test
