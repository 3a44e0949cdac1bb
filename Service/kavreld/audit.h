// SPDX-License-Identifier: MIT
// What a setting changes, in the catalogue's words, for the lines that tell
// an operator who changed what.
#pragma once

#include <string>

#include "protocol.h"

namespace kavreld {

// The key of the catalogue item whose query reads what the setting (a
// request packet, checksum included) writes: "wifi", "battery.mdo". A setting
// no item reads back is named by its device, command and address bytes:
// "00 03 08", "battery module 00 03 20".
std::string SettingName(const Bytes& request);

// The request bytes as hexadecimal pairs: "00 03 16 09 5e".
std::string HexBytes(const Bytes& bytes);

}  // namespace kavreld
