// SPDX-License-Identifier: MIT
// The command rows of watchdog.cpp, for the library's exports and for the
// catalogue's line routes.
#pragma once

#include "command_row.h"

namespace kavrel::rows::watchdog {

inline constexpr Row kGetWatchdogConfig = Read(kMainboard, 0x1C).Reply(2).Decode(Bit(7), Byte(1));
inline constexpr Row kSetWatchdogControl = Write(kMainboard, 0x1C).Args(Flag(7));
inline constexpr Row kSetWatchdogTimer = Write(kMainboard, 0x1D).Args(WholeByte(3, 255));

}  // namespace kavrel::rows::watchdog
