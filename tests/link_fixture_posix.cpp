// SPDX-License-Identifier: MIT
// The link fixture on Linux: a fresh simulator for each test on a
// pseudo-terminal of its own.
#include <sys/resource.h>

#include <cstdlib>
#include <memory>

#include "sim_fixture.h"

namespace {

// Created on first use and destroyed by LeaveSimulator, which ends the life of any reference
// TestSimulator handed out.
std::unique_ptr<kavrel::sim::Simulator> g_simulator;

}  // namespace

kavrel::sim::Simulator& TestSimulator() {
  if (!g_simulator) g_simulator = std::make_unique<kavrel::sim::Simulator>();
  return *g_simulator;
}

// Returns a copy and clears the record, so the next call sees only later requests.
std::vector<Bytes> TakeRequests() {
  auto requests = TestSimulator().Requests();
  TestSimulator().ClearRequests();
  return requests;
}

namespace link_fixture {

// Start comes first because the path is read from the started simulator; Connect must follow, to
// find the new port.
bool ReachSimulator(std::string* error) {
  if (!TestSimulator().Start(error)) return false;
  ::setenv("KAVREL_SERIAL_PORT", TestSimulator().SlavePath().c_str(), 1);
  return true;
}

void LeaveSimulator() { g_simulator.reset(); }

std::string SimulatorCommand(const std::string& line) { return TestSimulator().Command(line); }

// first is the number of requests recorded earlier; extra requests fail as well as lacking ones. A
// malformed frame unescapes to an empty packet and stops at the size check.
void ExpectRequestCommands(size_t first, const std::vector<uint8_t>& commands) {
  const auto requests = TestSimulator().Requests();
  ASSERT_EQ(requests.size(), first + commands.size());
  for (size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(i);
    const Bytes packet = PacketOf(requests[first + i]);
    ASSERT_GE(packet.size(), 3u);
    EXPECT_EQ(packet[2], commands[i]);
  }
}

}  // namespace link_fixture

// User plus system time of all threads; callers compare two readings.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
