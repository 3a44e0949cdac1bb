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
  bool reset = false;   // every controller as new, no fault pending
};

// What has come over the line: request frames, and the settings among them
// that were answered (the battery module's inside the pass-through too).
struct LineCounts {
  size_t requests = 0;
  size_t settings = 0;
};

ControlOutcome ExecuteControl(const std::string& line, Controller& controller, FaultSet& faults,
                              LineCounts counts);

// Every command, fault kind and item with its default.
std::string ControlHelp();

}  // namespace kavrel::sim
