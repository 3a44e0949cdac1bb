// SPDX-License-Identifier: MIT
// The command rows of digital_io.cpp, for the library's exports and for the
// catalogue's line routes.
#pragma once

#include "command_row.h"

namespace kavrel::rows::digital_io {

inline constexpr Row kGetMDOStatus = Read(kMainboard, 0x21).Reply(1).Decode(Bit(0), Bit(1), Bit(2), Bit(3));
inline constexpr Row kSetMDOControl = Write(kMainboard, 0x21).Args(Flag(0), Flag(1), Flag(2), Flag(3));
inline constexpr Row kGetMDIStatus = Read(kMainboard, 0x22).Reply(1).Decode(Bit(0), Bit(1), Bit(2), Bit(3));

}  // namespace kavrel::rows::digital_io
