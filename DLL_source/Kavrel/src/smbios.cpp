// SPDX-License-Identifier: MIT
#include "smbios.h"

#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/smbios_source.h"
#include "trace.h"

namespace kavrel {

namespace {

constexpr const char* kOverflowTrace =
    "Return global_buffer would overflow.  Abort initialization of raw SMBIOS data.\n";

// The library-wide copy of the firmware's table, the walk's cursor into it and
// the work buffer for the structure found, all guarded by one lock so that
// the BIOS-version calls run one at a time.
struct FirmwareTables {
  std::mutex lock;
  uint8_t raw[kSmbiosTableLimit];
  uint32_t length = 0;
  uint32_t cursor = 0;
  uint8_t structure[kSmbiosTableLimit];
};

FirmwareTables g_tables;

enum class TableLoad { kLoaded, kUnreadable, kRefused };

// Zeroes the copy and refills it from the firmware's table. A table that does
// not fit the copy leaves it zeroed.
TableLoad LoadSmbiosTables() {
  std::memset(g_tables.raw, 0, sizeof g_tables.raw);
  g_tables.length = 0;
  size_t length = 0;
  if (!platform::ReadSmbiosTable(g_tables.raw, sizeof g_tables.raw, &length)) return TableLoad::kUnreadable;
  if (length >= kSmbiosTableLimit) {
    std::memset(g_tables.raw, 0, sizeof g_tables.raw);
    TraceText(kOverflowTrace);
    return TableLoad::kRefused;
  }
  g_tables.length = static_cast<uint32_t>(length);
  return TableLoad::kLoaded;
}

// Finds the first BIOS Information structure into work and extracts its
// version string.
bool LookUpBiosVersion(const SmbiosTable& table, uint32_t* cursor, uint8_t* work, uint32_t workSize,
                       std::string* version) {
  uint32_t size = workSize;
  if (!FindSmbiosStructure(table, cursor, kBiosInformationType, work, &size, true)) return false;
  if (work[1] <= kBiosVersionOffset) return false;
  *version = GetSmbiosString(work[kBiosVersionOffset], work, size);
  return true;
}

}  // namespace

size_t SmbiosStructureSize(const SmbiosTable& table, size_t offset) {
  if (offset >= table.len || table.len - offset < kSmbiosHeaderSize) return 0;
  const size_t formatted = table.data[offset + 1];
  if (formatted < kSmbiosHeaderSize || formatted > table.len - offset) return 0;
  const uint8_t* strings = table.data + offset + formatted;
  const size_t room = table.len - offset - formatted;
  for (size_t i = 0; i + 1 < room; ++i) {
    if (strings[i] == 0 && strings[i + 1] == 0) return formatted + i + 2;
  }
  return 0;
}

bool FindSmbiosStructure(const SmbiosTable& table, uint32_t* cursor, uint8_t type, uint8_t* out,
                         uint32_t* capacity, bool restart) {
  if (restart) *cursor = 0;
  // The cursor is 32 bits wide; larger tables are not walked.
  if (table.len <= std::numeric_limits<uint32_t>::max()) {
    for (size_t size; (size = SmbiosStructureSize(table, *cursor)) != 0;) {
      const uint8_t* structure = table.data + *cursor;
      if (structure[0] == type) {
        if (size >= *capacity) break;
        std::memcpy(out, structure, size);
        *capacity = static_cast<uint32_t>(size);
        *cursor += static_cast<uint32_t>(size);
        return true;
      }
      *cursor += static_cast<uint32_t>(size);
    }
  }
  *capacity = 0;
  return false;
}

std::string GetSmbiosString(uint8_t number, const uint8_t* structure, size_t size) {
  if (number == 0 || size < kSmbiosHeaderSize || structure[1] < kSmbiosHeaderSize) return {};
  size_t pos = structure[1];
  for (size_t n = 1; pos < size && structure[pos] != 0; ++n) {
    const void* nul = std::memchr(structure + pos, 0, size - pos);
    if (nul == nullptr) break;
    const size_t end = static_cast<size_t>(static_cast<const uint8_t*>(nul) - structure);
    if (n == number) return std::string(reinterpret_cast<const char*>(structure + pos), end - pos);
    pos = end + 1;
  }
  return {};
}

bool FindBiosVersion(const uint8_t* table, size_t len, std::string* version) {
  if (len >= std::numeric_limits<uint32_t>::max()) return false;
  // One byte more than the table: any structure in it fits the work buffer.
  std::vector<uint8_t> work(len + 1);
  uint32_t cursor = 0;
  return LookUpBiosVersion({table, len}, &cursor, work.data(), static_cast<uint32_t>(work.size()), version);
}

bool ReadBiosVersion(std::string* version) noexcept {
  try {
    std::lock_guard<std::mutex> hold(g_tables.lock);
    switch (LoadSmbiosTables()) {
      case TableLoad::kLoaded:
        return LookUpBiosVersion({g_tables.raw, g_tables.length}, &g_tables.cursor, g_tables.structure,
                                 sizeof g_tables.structure, version);
      case TableLoad::kUnreadable:
        return platform::ReadDecodedBiosVersion(version);
      case TableLoad::kRefused:
        break;
    }
  } catch (const std::exception&) {
    // Only allocation or lock failures land here; the caller sees "no version".
  }
  return false;
}

}  // namespace kavrel
