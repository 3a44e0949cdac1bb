// SPDX-License-Identifier: MIT
// The command rows of gsensor.cpp, for the library's exports and for the
// catalogue's line routes.
#pragma once

#include "command_row.h"

namespace kavrel::rows::gsensor {

inline constexpr Range kReadRegister{0, 57};
inline constexpr Range kWriteRegister{1, 57};  // register 0 (the device id) is read-only
inline constexpr Range kReadLength{1, 127};
inline constexpr Range kWriteLength{1, 64};
inline constexpr size_t kRegisterArea = 128;

// The read's request data: the first register and how many to read.
inline constexpr Row kGetGsensorData =
    Read(kMainboard, 0x23).Args(WholeByte(kReadRegister, 0), WholeByte(kReadLength, 1)).Registers();
inline constexpr Row kSetGsensorData = Write(kMainboard, 0x23);

}  // namespace kavrel::rows::gsensor
