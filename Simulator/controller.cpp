// SPDX-License-Identifier: MIT
#include "controller.h"

namespace kavrel::sim {

// Joins the simulated parts into one far end: each part enters its routes and items into the
// shared registry here, and Handle answers requests from those routes.
Controller::Controller() {
  RegisterIdentity(board, registry);
  RegisterPowerManagement(board, registry);
  RegisterSwitches(board, registry);
  RegisterDigitalIo(board, registry);
  RegisterGSensor(gsensor, registry);
  RegisterPoe(poe, registry);
  RegisterBattery(battery, registry);
}

std::optional<Reply> Controller::Handle(const Message& request) {
  // The battery module has its own route table, so pass-through requests must branch off before
  // the registry lookup.
  if (request.device == kDevicePassThrough && request.command == kCommandPassThrough) {
    return battery.HandlePassThrough(request);
  }
  const RequestHandler* handler =
      registry.routes.Find(request.device, request.command, request.address);
  if (!handler) return std::nullopt;
  auto data = (*handler)(request.data);
  if (!data) return std::nullopt;
  return Reply{{request.device, request.command, request.address, std::move(*data)}, {}};
}

void Controller::PowerCycle() {
  board.PowerCycle();
  gsensor.Reset();
  poe.PowerCycle();
  battery.PowerCycle();
}

}  // namespace kavrel::sim
