// SPDX-License-Identifier: MIT
// The far end for the utility's tests: the in-process simulator on a
// pseudo-terminal, named to the library through KAVREL_SERIAL_PORT.
#pragma once

#include <functional>
#include <string>

#include "simulator.h"

namespace kavrel::test {

class ControllerLine {
 public:
  // Starts the simulator and points the library's port at it.
  ControllerLine();

  // A control line that must succeed; its reply.
  std::string Command(const std::string& line);
  size_t Requests() const { return simulator_.RequestCount(); }
  sim::Simulator& simulator() { return simulator_; }

 private:
  sim::Simulator simulator_;
};

// Names a parameterised test after its case's name field.
struct CaseName {
  template <typename Info>
  std::string operator()(const Info& test) const {
    return test.param.name;
  }
};

// Points the library's port at a device that does not exist.
void UseMissingController();

// Processes the user-interface thread's events until condition holds or the
// time is up; whether it holds.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

}  // namespace kavrel::test
