// SPDX-License-Identifier: MIT
// Write system calls and CPU time per GetMCUVersion, counted by the kernel on
// the calling thread and on the receiver. The trace goes to /dev/null; a second
// pass with standard output opened read-only, where every trace write is
// refused before it is counted, leaves the port writes alone, and the
// difference is the trace.
#include <fcntl.h>

#include "bench.h"
#include "instant_responder.h"
#include "stats.h"
#include "thread_probe.h"

namespace kavrel::bench {

namespace {

constexpr int kTransactions = 500;
constexpr double kGoalTraceWrites = 2;

ThreadCounters Both(pid_t caller, pid_t receiver) {
  const ThreadCounters a = ReadCounters(caller);
  const ThreadCounters b = ReadCounters(receiver);
  return {a.switches + b.switches, a.cpuNs + b.cpuNs, a.writeCalls + b.writeCalls};
}

struct PerTransaction {
  double writeCalls = -1;  // negative when a call failed
  double cpuUs = 0;
};

PerTransaction Count(pid_t receiver) {
  const pid_t caller = ThisThreadId();
  const ThreadCounters before = Both(caller, receiver);
  for (int i = 0; i < kTransactions; ++i) {
    if (!LibraryGetMCUVersion()) return {};
  }
  const ThreadCounters used = Both(caller, receiver) - before;
  return {static_cast<double>(used.writeCalls) / kTransactions,
          static_cast<double>(used.cpuNs) / 1e3 / kTransactions};
}

}  // namespace

std::vector<Row> MeasureTraceCost(const Settings& settings) {
  const std::string measure = "Trace write calls per transaction";
  InstantResponder responder;
  std::string error;
  if (!responder.Start(&error)) return {FailedRow(measure, error)};
  LinkSession link(responder.SlavePath());
  if (!link.Connected() || link.Receiver() == 0) return {FailedRow(measure, "Connect failed")};

  std::vector<double> traced, port, cpu;
  for (int r = 0; r < settings.repeats; ++r) {
    const PerTransaction all = Count(link.Receiver());
    PerTransaction portOnly;
    {
      StdoutTo refused("/dev/null", O_RDONLY);
      portOnly = Count(link.Receiver());
    }
    if (all.writeCalls < 0 || portOnly.writeCalls < 0) return {FailedRow(measure, "a GetMCUVersion call failed")};
    traced.push_back(all.writeCalls - portOnly.writeCalls);
    port.push_back(portOnly.writeCalls);
    cpu.push_back(all.cpuUs);
  }
  const double trace = Median(traced);
  return {
      {measure, Fixed(trace, 2), "plus " + Fixed(Median(port), 2) + " to the port", "",
       "≤ " + Fixed(kGoalTraceWrites, 0), Verdict(trace <= kGoalTraceWrites)},
      {"CPU time per transaction, caller and receiver, trace on", Fixed(Median(cpu), 1) + " µs", "", "", "", ""},
  };
}

}  // namespace kavrel::bench
