// SPDX-License-Identifier: MIT
// What the kernel counts per thread of this process (/proc/self/task).
#pragma once

#include <sys/types.h>

#include <vector>

namespace kavrel::bench {

std::vector<pid_t> ThreadIds();
pid_t ThisThreadId();

// The first thread in `after` that `before` lacks, or 0.
pid_t NewThread(const std::vector<pid_t>& before, const std::vector<pid_t>& after);

struct ThreadCounters {
  long long switches = 0;    // voluntary and involuntary context switches
  long long cpuNs = 0;       // time spent on a CPU
  long long writeCalls = 0;  // write system calls
};

ThreadCounters ReadCounters(pid_t tid);

ThreadCounters operator-(const ThreadCounters& a, const ThreadCounters& b);

}  // namespace kavrel::bench
