// SPDX-License-Identifier: MIT
// The two Windows sources of the raw SMBIOS structure table. Each copies at
// most capacity bytes of the structures (no header) into buffer and stores the
// count in *length; a length equal to capacity means the table may be longer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavrel::platform {

// GetSystemFirmwareTable('RSMB'): false when the system offers no table.
bool ReadSmbiosFromFirmwareTable(uint8_t* buffer, size_t capacity, size_t* length);

// WMI, class MSSMBios_RawSMBiosTables in ROOT\WMI, on the calling thread with
// COM initialised for the multithreaded model around the read. False when COM
// or WMI cannot be set up (a thread already in a single-threaded apartment
// included); true with length 0 when WMI offers no instance or no data.
bool ReadSmbiosFromWmi(uint8_t* buffer, size_t capacity, size_t* length);

}  // namespace kavrel::platform
