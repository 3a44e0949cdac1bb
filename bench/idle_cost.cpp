// SPDX-License-Identifier: MIT
// What an open, silent link costs: the receiver thread's context switches
// (each one a wake-up) and its CPU time over ten seconds.
#include <chrono>
#include <thread>

#include "bench.h"
#include "simulator.h"
#include "thread_probe.h"

namespace kavrel::bench {

namespace {
// Reads the receiver thread's counters before and after a ten-second sleep in which the benchmark
// sends nothing, and reports the difference. The simulator and the session stay alive across both
// readings, and the session supplies the thread's id. Wake-ups are judged against a goal; CPU time
// is only shown.
constexpr auto kSettle = std::chrono::milliseconds(200);
constexpr auto kIdle = std::chrono::seconds(10);
constexpr double kGoalWakeUpsPerSecond = 1;
}  // namespace

std::vector<Row> MeasureIdleCost(const Settings&) {
  const std::string measure = "Receiver wake-ups, link open and silent";
  sim::Simulator simulator;
  std::string error;
  if (!simulator.Start(&error)) return {FailedRow(measure, error)};
  LinkSession link(simulator.SlavePath());
  if (!link.Connected()) return {FailedRow(measure, "Connect failed")};
  if (link.Receiver() == 0) return {FailedRow(measure, "the receiver thread was not found")};

  // Lets the activity of connecting die down, so that it is not charged to the idle span.
  std::this_thread::sleep_for(kSettle);
  const ThreadCounters before = ReadCounters(link.Receiver());
  std::this_thread::sleep_for(kIdle);
  const ThreadCounters used = ReadCounters(link.Receiver()) - before;

  const double seconds = std::chrono::duration<double>(kIdle).count();
  // Over 10 s, 8 switches give 0.80 per second and meet the goal, while 11 give 1.10 and miss it.
  const double wakeUps = static_cast<double>(used.switches) / seconds;
  const std::string over = "over " + Fixed(seconds, 0) + " s";
  return {
      {measure, Fixed(wakeUps, 2) + " /s", std::to_string(used.switches) + " switches " + over, "",
       "≤ " + Fixed(kGoalWakeUpsPerSecond, 0) + " /s", Verdict(wakeUps <= kGoalWakeUpsPerSecond)},
      {"Receiver CPU time, link open and silent", Fixed(static_cast<double>(used.cpuNs) / 1e3, 1) + " µs", over,
       "", "", ""},
  };
}

}  // namespace kavrel::bench
