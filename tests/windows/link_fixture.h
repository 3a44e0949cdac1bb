// A link to the simulator on COM6 for every test: the fixture connects before
// the test and disconnects after it. The simulator lives as long as the test
// program, so each test sets the values and faults it relies on.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Kavrel.h"
#include "simulator_control.h"

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    sim_ = SimulatorControl::Instance(&error);
    ASSERT_NE(sim_, nullptr) << error;
    Sim("fault clear");
    Sim("battery attach");
    ASSERT_EQ(Connect(), RESULT_OK);
  }

  void TearDown() override { Disconnect(); }

  // Runs a control line; an error reply fails the test.
  std::string Sim(const std::string& line) {
    const std::string reply = sim_->Command(line);
    EXPECT_NE(reply.rfind("error", 0), 0u) << line << " -> " << reply;
    return reply;
  }

  SimulatorControl* sim_ = nullptr;
};

// CPU time the whole process has used, in seconds.
inline double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto seconds = [](const FILETIME& t) {
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}
