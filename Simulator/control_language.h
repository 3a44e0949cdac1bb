// SPDX-License-Identifier: MIT
// The line-command language that changes the controllers' state and injects
// faults; shared by the kavrel-sim program and in-process tests.
#pragma once

#include <cstddef>
#include <string>

#include "controller.h"
#include "faults.h"
#include "message.h"

namespace kavrel::sim {

struct ControlOutcome {
  std::string reply;    // "ok", a value or "error: ..."
  Bytes output;         // bytes to write to the line at once
  bool hangup = false;  // close the line
};

ControlOutcome ExecuteControl(const std::string& line, Controller& controller, FaultSet& faults,
                              size_t requestCount);

// Every command, fault kind and item with its default.
std::string ControlHelp();

}  // namespace kavrel::sim
