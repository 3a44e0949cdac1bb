// SPDX-License-Identifier: MIT
// Everything at the far end of the line: the main-board controller with its
// G-sensor, the PoE controller and the battery module behind the pass-through.
// Not thread-safe: the simulator serialises every call.
#pragma once

#include <optional>
#include <string>

#include "battery_module.h"
#include "gsensor.h"
#include "mainboard.h"
#include "message.h"
#include "model_clock.h"
#include "poe.h"
#include "registry.h"

namespace kavrel::sim {

class Controller {
 public:
  Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // The reply to a request, or nothing for a request no controller knows.
  std::optional<Reply> Handle(const Message& request);

  // Power off and on: every controller restarts from what its flash holds;
  // the RTC runs on.
  void PowerCycle();

  ModelClock clock;
  MainBoard board{clock};
  GSensor gsensor{clock};
  PoeController poe;
  BatteryModule battery{clock};
  Registry registry;
};

}  // namespace kavrel::sim
