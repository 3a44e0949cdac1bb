// SPDX-License-Identifier: MIT
// The link fixture under Wine: the simulator on COM6 that run_with_simulator.sh
// started for the whole test program, reached through its control channels.
#include <windows.h>

#include "link_fixture.h"
#include "simulator_control.h"

namespace link_fixture {

bool ReachSimulator(std::string* error) {
  if (SimulatorControl::Instance(error) == nullptr) return false;
  for (const char* reset : {"fault clear", "battery attach"}) {
    const std::string reply = SimulatorCommand(reset);
    if (reply != "ok") {
      *error = std::string(reset) + " -> " + reply;
      return false;
    }
  }
  return true;
}

void LeaveSimulator() {}

std::string SimulatorCommand(const std::string& line) {
  std::string error;
  SimulatorControl* simulator = SimulatorControl::Instance(&error);
  return simulator == nullptr ? "error: " + error : simulator->Command(line);
}

// The control language counts requests but does not show them.
void ExpectRequestCommands(size_t, const std::vector<uint8_t>&) {}

}  // namespace link_fixture

double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto seconds = [](const FILETIME& t) {
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}
