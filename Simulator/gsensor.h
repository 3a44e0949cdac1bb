// SPDX-License-Identifier: MIT
// The accelerometer behind the main-board controller: a register file 0..57.
// Register 0 is the device id; 0, 43, 48, 50-55 and 57 are read-only, 1-28 are
// reserved (read as 0, writes refused). The axis data registers 50-55 hold
// three signed 16-bit values, low byte first, that follow a slow sway of the
// vehicle computed from the model clock.
#pragma once

#include <array>
#include <cstdint>

#include "model_clock.h"
#include "registry.h"

namespace kavrel::sim {

class GSensor {
 public:
  static constexpr uint8_t kLastRegister = 57;
  static constexpr uint8_t kDeviceId = 0xA7;

  explicit GSensor(const ModelClock& clock);
  GSensor(const GSensor&) = delete;
  GSensor& operator=(const GSensor&) = delete;

  // Back to the registers' reset values.
  void Reset();

  // count registers from first on, not past the last register.
  Bytes Read(uint8_t first, size_t count) const;

  // All or nothing: refused when a target register is read-only, reserved or
  // beyond the last one.
  bool Write(uint8_t first, const Bytes& values);

  // Control channel: sets any register but the computed axis data.
  bool Poke(uint8_t reg, uint8_t value);

  std::array<int16_t, 3> Axes() const;

 private:
  uint8_t Register(uint8_t reg) const;

  const ModelClock& clock_;
  std::array<uint8_t, kLastRegister + 1> registers_{};
};

void RegisterGSensor(GSensor& sensor, Registry& registry);

}  // namespace kavrel::sim
