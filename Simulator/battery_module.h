// SPDX-License-Identifier: MIT
// The external battery module behind the pass-through channel: its own
// controller (inner device 0) and its smart battery (inner device 10). It
// speaks the main board's packet format inside unescaped inner frames.
//
// The main-board controller hands a pass-through request 80 06 01 Llo Lhi
// <inner frame> on when L is the inner frame's escaped length and the frame is
// F1 ... F2 with a good checksum, and answers 80 06 01 00 <inner reply frame>.
// Detached, it answers 80 06 01 00 (no inner frame) or, in silent mode, not
// at all.
//
// The shutdown delay counts down while the module's ignition is off; with the
// ignition on it holds the full time of the selected delay index.
//
// Defaults: controller firmware 3, HW 0, DTP 1, BL 1, ignition 1, supply
// 12.30 V (1230 in 10 mV), power type 0 (12 V), power range 0, outputs 0;
// smart battery: backup status 1 (charge finished), 8300 mV, 27 degrees,
// status word 0x00C0, capacity 100 %, current 0 mA, delay index 0 (5 min).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "model_clock.h"
#include "registry.h"

namespace kavrel::sim {

// What the module's flash keeps.
struct ModuleSettings {
  uint8_t mdo = 0;         // outputs MDO1 bit 0, MDO2 bit 1
  uint8_t delayIndex = 0;  // 0..5: 5, 10, 15, 20, 30, 45 minutes
};

class BatteryModule {
 public:
  enum class Presence { kAttached, kDetachedEmpty, kDetachedSilent };

  explicit BatteryModule(const ModelClock& clock);
  BatteryModule(const BatteryModule&) = delete;
  BatteryModule& operator=(const BatteryModule&) = delete;

  Presence presence = Presence::kAttached;

  uint8_t mcuVersion = 3;
  uint8_t hwVersion = 0;
  uint8_t dtpVersion = 1;
  uint8_t blVersion = 1;
  uint8_t ignition = 1;
  uint16_t supplyVoltage = 1230;  // 10 mV steps
  uint8_t powerType = 0;
  uint8_t powerRange = 0;
  ModuleSettings settings;
  ModuleSettings flash;

  uint8_t backupStatus = 1;
  uint16_t voltage = 8300;  // mV
  int8_t temperature = 27;
  uint16_t status = 0x00C0;
  uint8_t capacity = 100;
  int16_t current = 0;  // mA

  // High and low threshold in 10 mV steps, from the power type and range.
  std::pair<uint16_t, uint16_t> Thresholds() const;
  int DelaySeconds() const;
  int DelayRemaining() const;
  void RestartCountdown() { countdownStart_ = clock_.Now(); }

  // Nothing when the request is malformed, unknown or the module is silent.
  std::optional<Reply> HandlePassThrough(const Message& request);

  void PowerCycle();

  // What the module answers inside pass-through requests (see RegisterBattery).
  RouteTable& innerRoutes() { return routes_; }

 private:
  const ModelClock& clock_;
  ModelClock::Duration countdownStart_{};
  RouteTable routes_;
};

// The module's own requests into its inner routes, its control items into the registry.
void RegisterBattery(BatteryModule& module, Registry& registry);

// The control language's "battery attach|detach [empty|silent]" command.
std::string BatteryCommand(BatteryModule& module, const Words& args);

}  // namespace kavrel::sim
