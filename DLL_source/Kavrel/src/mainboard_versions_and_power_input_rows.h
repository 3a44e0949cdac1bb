// SPDX-License-Identifier: MIT
// The command rows of mainboard_versions_and_power_input.cpp, for the library's exports and for the
// catalogue's line routes.
#pragma once

#include "command_row.h"

namespace kavrel::rows::mainboard_versions_and_power_input {

inline constexpr Row kGetMCUVersion = Read(kMainboard, 0x01).Reply(1).Decode(Byte(0));
inline constexpr Row kGetHWVersion = Read(kMainboard, 0x02).Reply(1).Decode(Byte(0));
inline constexpr Row kGetDTPVersion = Read(kMainboard, 0x03).Reply(1).Decode(Byte(0));
inline constexpr Row kGetBLVersion = Read(kMainboard, 0x04).Reply(1).Decode(Byte(0));
inline constexpr Row kGetIgnitionStatus = Read(kMainboard, 0x0A).Reply(1).Decode(Byte(0));
// The controller counts in 0.1 V steps; callers get millivolts.
inline constexpr Row kGetSupplyVoltage = Read(kMainboard, 0x0B).Reply(2).Decode(Word(0, 100));
inline constexpr Row kGetPowerType = Read(kMainboard, 0x10).Reply(1).Decode(Byte(0));
inline constexpr Row kGetInputFrequency = Read(kMainboard, 0x24).Reply(2).Decode(Word(0));

}  // namespace kavrel::rows::mainboard_versions_and_power_input
