// SPDX-License-Identifier: MIT
// The versions that tell each controller apart (the catalogue's identifying
// items: firmware, board, boot-loader) and, with the main board, the
// computer's BIOS version. A controller's versions are read when it begins to
// answer, at start and whenever it comes back, one low-priority transaction
// after the other; once all have answered, the listener gets every
// controller's versions known so far. Everything runs on the loop's thread.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "line_access.h"
#include "poll_plan.h"
#include "sink.h"

namespace kavreld::telemetry {

// Label name (the field's key in lower_snake: mcu_version, bios_version) and
// the version as kavrelctl shows it (KRL4N03, A).
using Versions = std::vector<std::pair<std::string, std::string>>;

struct ControllerInfo {
  Controller controller;
  Versions versions;
};

class VersionReader : public Sink {
 public:
  using Listener = std::function<void(const std::vector<ControllerInfo>& known)>;

  VersionReader(LineAccess& line, Listener listener);

  void OnGroup(const GroupResult&) override {}
  void OnController(Controller controller, bool up) override;
  void OnEvent(const Event&) override {}

 private:
  struct Reading {
    std::vector<ValueRequest> requests;  // the controller's identifying items
    bool busy = false;
    Versions read;  // of this round so far
    bool known = false;
    Versions versions;  // of the last complete round
  };

  void ReadNext(Controller controller);
  void Finish(Controller controller);

  LineAccess& line_;
  Listener listener_;
  std::array<Reading, kControllerCount> readings_;
};

}  // namespace kavreld::telemetry
