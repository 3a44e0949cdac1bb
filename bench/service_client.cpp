// SPDX-License-Identifier: MIT
// kavreld-bench-client: one of the programs kavreld serves in the benchmark.
// Connects with the library (KAVREL_SERIAL_PORT names kavreld's socket),
// writes "ready" and then, for every system alarm, CLOCK_MONOTONIC in
// nanoseconds as one line, both to descriptor 3; ends when its standard input
// closes.
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "Kavrel.h"

namespace {

constexpr int kResults = 3;

void OnAlarm(int) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  dprintf(kResults, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
}

}  // namespace

int main() {
  RegisterSystemAlarmCallBackFunction(OnAlarm);
  if (Connect() != RESULT_OK) return 1;
  dprintf(kResults, "ready\n");
  char byte;
  while (read(STDIN_FILENO, &byte, 1) > 0) {
  }
  RegisterSystemAlarmCallBackFunction(nullptr);
  Disconnect();
  return 0;
}
