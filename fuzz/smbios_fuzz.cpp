// SPDX-License-Identifier: MIT
// Malformed SMBIOS tables against the structure walk and the string lookup.
// The input is copied into a heap block of exactly its size, and every found
// structure into one of exactly the capacity given, so that any read or write
// past either end lands outside its block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "smbios.h"

namespace {

std::unique_ptr<uint8_t[]> ExactCopy(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
  if (size > 0) std::memcpy(copy.get(), data, size);
  return copy;
}

// Walks every structure of the given type and looks up every string number
// in it, 0 and those past its last string included.
void WalkType(const kavrel::SmbiosTable& table, uint8_t type) {
  uint32_t cursor = 0;
  bool restart = true;
  for (;;) {
    const uint32_t given = static_cast<uint32_t>(table.len);
    std::unique_ptr<uint8_t[]> structure(new uint8_t[given > 0 ? given : 1]);
    uint32_t capacity = given;
    if (!kavrel::FindSmbiosStructure(table, &cursor, type, structure.get(), &capacity, restart)) break;
    restart = false;
    const std::unique_ptr<uint8_t[]> found = ExactCopy(structure.get(), capacity);
    for (int number = 0; number <= 255; ++number) {
      const std::string text = kavrel::GetSmbiosString(static_cast<uint8_t>(number), found.get(), capacity);
      if (text.size() >= capacity) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kavrel::kSmbiosTableLimit) return 0;
  const std::unique_ptr<uint8_t[]> table = ExactCopy(data, size);
  const kavrel::SmbiosTable view{table.get(), size};

  std::string version;
  kavrel::FindBiosVersion(table.get(), size, &version);
  WalkType(view, kavrel::kBiosInformationType);
  if (size > 0) WalkType(view, table[0]);
  return 0;
}
