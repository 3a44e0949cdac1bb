// SPDX-License-Identifier: MIT
// Disconnect while the receiver waits for input: from the call to its return.
#include <algorithm>
#include <chrono>
#include <thread>

#include "Kavrel.h"
#include "bench.h"
#include "simulator.h"
#include "stats.h"

namespace kavrel::bench {

namespace {
constexpr int kRunsPerRepeat = 3;
constexpr auto kBlocked = std::chrono::milliseconds(20);
constexpr double kGoalMs = 5;
}  // namespace

std::vector<Row> MeasureDisconnect(const Settings& settings) {
  const std::string measure = "Disconnect, receiver blocked in its wait";
  sim::Simulator simulator;
  std::string error;
  if (!simulator.Start(&error)) return {FailedRow(measure, error)};

  std::vector<double> ms;
  for (int r = 0; r < settings.repeats * kRunsPerRepeat; ++r) {
    LinkSession link(simulator.SlavePath());
    int version = 0;
    if (!link.Connected() || GetMCUVersion(&version) != RESULT_OK) return {FailedRow(measure, "Connect failed")};
    std::this_thread::sleep_for(kBlocked);  // the reply is read; the receiver waits again
    ms.push_back(link.TimedDisconnect() / 1e3);
  }
  const double median = Median(ms);
  const double worst = *std::max_element(ms.begin(), ms.end());
  return {{measure, Fixed(median, 3) + " ms", "slowest of " + std::to_string(ms.size()) + ": " + Fixed(worst, 3) + " ms",
           "", "≤ " + Fixed(kGoalMs, 0) + " ms", Verdict(median <= kGoalMs && worst <= kGoalMs)}};
}

}  // namespace kavrel::bench
