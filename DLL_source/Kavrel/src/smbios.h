// SPDX-License-Identifier: MIT
// The SMBIOS structure table: the walk over its structures, the string lookup,
// and the BIOS version read from the firmware's table.
//
// A structure is a 4-byte header (type, formatted length, handle), the rest of
// its formatted area, then its string set: NUL-terminated strings ended by one
// more NUL (an empty set is two NULs). Strings are numbered from 1; 0 means
// "no string".
//
// Everything here is bounded by the length it is given: a truncated structure,
// a formatted length below the header's 4 bytes, or a string set without its
// double NUL before the end of the table ends the walk ("not found") instead of
// reading past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kavrel {

// Tables of this size or more are refused (the library-wide copy holds less).
constexpr size_t kSmbiosTableLimit = 64000;
constexpr size_t kSmbiosHeaderSize = 4;
constexpr uint8_t kBiosInformationType = 0;
// Offset, in the BIOS Information structure, of the version's string number.
constexpr size_t kBiosVersionOffset = 5;

// A table to walk: the bytes and their count. The walk never looks beyond len.
struct SmbiosTable {
  const uint8_t* data = nullptr;
  size_t len = 0;
};

// Total size of the structure starting at offset: formatted area plus string
// set with its double NUL. 0 when that structure is malformed or does not lie
// wholly inside the table.
//
// Every type, vendor types 128-255 included, is stepped over by its own
// formatted length: a vendor structure whose formatted area holds two zero
// bytes (a zero handle, say) must not be taken for the end of its strings.
size_t SmbiosStructureSize(const SmbiosTable& table, size_t offset);

// Searches from *cursor (from 0 when restart is set) for the next structure of
// the given type. When found and its size is smaller than *capacity: copies
// the whole structure into out, stores its size in *capacity, moves *cursor
// past it, true. When found but too large: *capacity = 0, the cursor stays on
// it, false. When the table holds no further structure of that type, or a
// malformed structure stops the walk: *capacity = 0, false.
bool FindSmbiosStructure(const SmbiosTable& table, uint32_t* cursor, uint8_t type, uint8_t* out,
                         uint32_t* capacity, bool restart);

// The string numbered `number` (1-based) of the structure (size bytes, as
// FindSmbiosStructure delivers it). Empty for 0, for a number past the last
// string, and for a structure too short to hold a string set.
std::string GetSmbiosString(uint8_t number, const uint8_t* structure, size_t size);

// The version string of the table's first BIOS Information structure. False
// when the table has none before its end or a malformed structure, or when
// that structure is too short to hold the version's string number.
bool FindBiosVersion(const uint8_t* table, size_t len, std::string* version);

// Reads the firmware's table afresh into the library-wide copy and looks the
// BIOS version up in it; where the OS withholds the raw table but offers the
// version it parsed from it, that version. Calls are serialised among
// themselves; the library lock is not involved. Never throws.
bool ReadBiosVersion(std::string* version) noexcept;

}  // namespace kavrel
