// SPDX-License-Identifier: MIT
// Where the firmware's SMBIOS structure table comes from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kavrel::platform {

// Reads the raw SMBIOS structure table (the structures only, no entry point)
// into buffer, at most capacity bytes, and stores the count read in *length.
// A length equal to capacity means the table may be longer. When the
// environment variable KAVREL_SMBIOS_TABLE names a file, the table is read
// from that file instead of the firmware's. False when the table cannot be
// read (missing, or closed to this user).
bool ReadSmbiosTable(uint8_t* buffer, size_t capacity, size_t* length);

// The BIOS version string as the OS itself decoded it from the firmware's
// table, for a caller that cannot read the raw table. False when the OS offers
// none, and always when KAVREL_SMBIOS_TABLE is set: that file is then the only
// source.
bool ReadDecodedBiosVersion(std::string* version);

}  // namespace kavrel::platform
