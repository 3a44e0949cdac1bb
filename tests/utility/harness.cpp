// SPDX-License-Identifier: MIT
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kavrel::test {

// Runs the simulator and names its port to the library through the environment; a simulator that
// does not start is reported as a test failure.
ControllerLine::ControllerLine() : far_(std::make_unique<FarEnd>()) {
  std::string error;
  if (!far_->simulator.Start(&error)) ADD_FAILURE() << "simulator: " << error;
  setenv("KAVREL_SERIAL_PORT", far_->simulator.SlavePath().c_str(), 1);
}

ControllerLine::~ControllerLine() = default;

std::string ControllerLine::Command(const std::string& line) {
  const std::string reply = far_->simulator.Command(line);
  // A reply beginning with "error" fails the test without ending it.
  EXPECT_EQ(reply.rfind("error", 0), std::string::npos) << line << ": " << reply;
  return reply;
}

void UseMissingController() { setenv("KAVREL_SERIAL_PORT", "/dev/kavrel-test-no-such-port", 1); }

}  // namespace kavrel::test
