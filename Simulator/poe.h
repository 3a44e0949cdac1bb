// SPDX-License-Identifier: MIT
// The PoE power-sourcing controller (device 11): four ports, each switched on
// or off by the host, with or without a powered device of a given class.
//
// Power byte: bit n-1 set when port n is switched on.
// Link byte of a port: 0x00 when switched off; 0x06 (open circuit) when on
// with nothing plugged; when on with a device: detection 4 (good) in bits 0-2
// and the class in bits 4-6 (classes 1..4 as themselves, class 0 as 6).
// Consumption: the device's draw in watts while the port is on, else 0.
//
// Defaults: firmware 5, temperature 38, all ports on, a class 2 device (6 W)
// on port 1 and a class 4 device (20 W) on port 2, ports 3 and 4 empty.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "registry.h"

namespace kavrel::sim {

struct PoePort {
  bool on = true;
  bool plugged = false;
  uint8_t powerClass = 0;
  uint8_t watts = 0;
};

class PoeController {
 public:
  static constexpr int kPorts = 4;
  static constexpr uint8_t kMaxClass = 4;

  PoeController();
  PoeController(const PoeController&) = delete;
  PoeController& operator=(const PoeController&) = delete;

  uint8_t firmwareVersion = 5;
  int8_t temperature = 38;

  // Ports are numbered 1..4.
  PoePort& port(int number) { return ports_[static_cast<size_t>(number - 1)]; }
  const PoePort& port(int number) const { return ports_[static_cast<size_t>(number - 1)]; }

  uint8_t PowerByte() const;
  uint8_t LinkByte(int number) const;
  uint8_t Consumption(int number) const;
  uint8_t TotalConsumption() const;

  // A typical draw for the class when watts is not given.
  void Plug(int number, uint8_t powerClass, std::optional<uint8_t> watts);
  void Unplug(int number);
  void SetPowerByte(uint8_t bits);
  // The controller restarts with every port switched on.
  void PowerCycle();

 private:
  std::array<PoePort, kPorts> ports_;
};

void RegisterPoe(PoeController& poe, Registry& registry);

// The control language's "poe plug|unplug" command.
std::string PoeCommand(PoeController& poe, const Words& args);

}  // namespace kavrel::sim
