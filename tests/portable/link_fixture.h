// SPDX-License-Identifier: MIT
// The library linked to a controller simulator for every test, the same on
// Linux and under Wine. Each platform's own file reaches the simulator:
//   Linux (link_fixture_posix.cpp): a fresh simulator per test on its own
//     pseudo-terminal, named in KAVREL_SERIAL_PORT;
//   Windows (windows/link_fixture_win32.cpp): the one simulator on COM6 that
//     lives as long as the test program, its faults cleared and its battery
//     module attached before each test; the values a test relies on it sets.
// Test bodies reach the simulator through its control language only.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Kavrel.h"

namespace link_fixture {

// Reaches a simulator ready for a new test and points the library at it; false
// with *error set when it cannot.
bool ReachSimulator(std::string* error);
// Ends the test's use of the simulator.
void LeaveSimulator();
// Runs one control line and returns the simulator's reply line.
std::string SimulatorCommand(const std::string& line);
// Where the platform sees the request frames themselves: each request from
// the index first on carries these command bytes, in this order.
void ExpectRequestCommands(size_t first, const std::vector<uint8_t>& commands);

}  // namespace link_fixture

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(link_fixture::ReachSimulator(&error)) << error;
    ASSERT_EQ(Connect(), RESULT_OK);
  }

  void TearDown() override {
    Disconnect();
    link_fixture::LeaveSimulator();
  }

  // Runs a control line; an error reply fails the test.
  std::string Sim(const std::string& line) {
    const std::string reply = link_fixture::SimulatorCommand(line);
    EXPECT_NE(reply.rfind("error", 0), 0u) << line << " -> " << reply;
    return reply;
  }

  // Request frames the simulator has received.
  size_t RequestCount() { return std::strtoul(Sim("requests").c_str(), nullptr, 10); }

  // True once the simulator has received count frames in all, false when the
  // limit passes first.
  bool WaitForRequests(size_t count, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (RequestCount() < count) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
};

// CPU time the whole process has used, in seconds.
double ProcessCpuSeconds();

// Milliseconds a call took.
template <typename F>
long ElapsedMs(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}
