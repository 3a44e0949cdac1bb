// SPDX-License-Identifier: MIT
// The command rows of poe.cpp, for the library's exports and for the
// catalogue's line routes.
#pragma once

#include "command_row.h"

namespace kavrel::rows::poe {

inline constexpr Range kPort{1, 4};
inline constexpr uint8_t kPortCount = 4;

inline constexpr Row kGetPSEFWVersion = Read(kPse, 0x04).Reply(1).Decode(Byte(0));
inline constexpr Row kGetPSETemperature = Read(kPse, 0x05).Reply(1).Decode(SignedByte(0));
inline constexpr Row kGetTotalConsumption = Read(kPse, 0x06).Reply(1).Decode(Byte(0));
inline constexpr Row kGetPOEStatus = Read(kPse, 0x08).Reply(1).Decode(Byte(0));
inline constexpr Row kGetPortPowerConsumption = Read(kPse, 0x0C).Args(WholeByte(kPort)).Reply(1).Decode(Byte(0));
inline constexpr Row kGetAllPortLinkStatus = Read(kPse, 0x10).Reply(kPortCount).Decode(Byte(0), Byte(1), Byte(2), Byte(3));
inline constexpr Row kSetPortPowerControl = Write(kPse, 0x08).Args(WholeByte(kPort, 0), WholeByte(0, 1, 1));

}  // namespace kavrel::rows::poe
