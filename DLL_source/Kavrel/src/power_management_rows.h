// SPDX-License-Identifier: MIT
// The command rows of power_management.cpp, for the library's exports and for the
// catalogue's line routes.
#pragma once

#include "command_row.h"

namespace kavrel::rows::power_management {

inline constexpr Range kHour{0, 23};
inline constexpr Range kMinuteOrSecond{0, 59};
inline constexpr Range kDelayCode{0, 7};

// Delay-time byte: power-off code bits 0-2, power-on code bits 3-5, delay-off
// enable bit 6, delay-on enable bit 7. The setting takes each enable after its
// code; the query returns both codes first.
inline constexpr Row kGetDelayTimeOption = Read(kMainboard, 0x11).Reply(1).Decode(Bits(0, 3), Bits(3, 3), Bit(6), Bit(7));
inline constexpr Row kSetDelayTimeOption =
    Write(kMainboard, 0x11).Args(Code(kDelayCode, 0), Flag(6), Code(kDelayCode, 3), Flag(7));
inline constexpr Row kGetStartupShutdownOption = Read(kMainboard, 0x12).Reply(1).Decode(Byte(0));
inline constexpr Row kSetStartupShutdownOption = Write(kMainboard, 0x12).Args(WholeByte(0, 3));
inline constexpr Row kGetAlarmTimer = Read(kMainboard, 0x13).Reply(3).Decode(Byte(0), Byte(1), Byte(2));
inline constexpr Row kSetAlarmTimer =
    Write(kMainboard, 0x13).Args(WholeByte(kHour, 0), WholeByte(kMinuteOrSecond, 1), WholeByte(kMinuteOrSecond, 2));
inline constexpr Row kSetRTCTimer =
    Write(kMainboard, 0x09).Args(WholeByte(kHour, 0), WholeByte(kMinuteOrSecond, 1), WholeByte(kMinuteOrSecond, 2));
inline constexpr Row kGetRTCStatus = Read(kMainboard, 0x1B).Reply(1).Decode(Byte(0));
inline constexpr Row kSetRTCControl = Write(kMainboard, 0x1B).Args(WholeByte(0, 1));
inline constexpr Row kSetLoadDefault = Write(kMainboard, 0x08);
inline constexpr Row kSetFlashUpdate = Write(kMainboard, 0x20).Data(1);

}  // namespace kavrel::rows::power_management
