// SPDX-License-Identifier: MIT
// The accelerometer's three axes: registers 50 to 55, X, Y and Z, each a
// signed 16-bit number with its low byte first.
#pragma once

#include <array>
#include <cstdint>

namespace kavrel::vocabulary {

constexpr int kGsensorAxisRegister = 50;
constexpr int kGsensorAxisBytes = 6;

inline std::array<int, 3> GsensorAxes(const uint8_t (&bytes)[kGsensorAxisBytes]) {
  std::array<int, 3> axes{};
  for (size_t axis = 0; axis < axes.size(); ++axis) {
    axes[axis] = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * axis] | bytes[2 * axis + 1] << 8));
  }
  return axes;
}

}  // namespace kavrel::vocabulary
