// SPDX-License-Identifier: MIT
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "platform/smbios_source.h"

namespace kavrel::platform {

namespace {

constexpr const char* kTableOverrideVariable = "KAVREL_SMBIOS_TABLE";
// The raw table as the firmware handed it to the kernel; readable by root only.
constexpr const char* kFirmwareTablePath = "/sys/firmware/dmi/tables/DMI";
// The kernel's decoding of the same table's BIOS version; readable by everyone.
constexpr const char* kDecodedBiosVersionPath = "/sys/class/dmi/id/bios_version";
// A sysfs attribute never exceeds one page.
constexpr size_t kSysfsAttributeLimit = 4096;

const char* TableOverride() {
  const char* path = std::getenv(kTableOverrideVariable);
  return (path != nullptr && *path != '\0') ? path : nullptr;
}

// Reads at most capacity bytes of the file; false on any open or read error.
bool ReadFilePrefix(const char* path, char* buffer, size_t capacity, size_t* length) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t total = 0;
  bool ok = true;
  while (total < capacity) {
    const ssize_t n = ::read(fd, buffer + total, capacity - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  ::close(fd);
  *length = total;
  return ok;
}

}  // namespace

bool ReadSmbiosTable(uint8_t* buffer, size_t capacity, size_t* length) {
  const char* overridePath = TableOverride();
  return ReadFilePrefix(overridePath != nullptr ? overridePath : kFirmwareTablePath,
                        reinterpret_cast<char*>(buffer), capacity, length);
}

bool ReadDecodedBiosVersion(std::string* version) {
  if (TableOverride() != nullptr) return false;
  char text[kSysfsAttributeLimit];
  size_t length = 0;
  if (!ReadFilePrefix(kDecodedBiosVersionPath, text, sizeof text, &length)) return false;
  // The kernel ends the value with one newline of its own.
  if (length > 0 && text[length - 1] == '\n') --length;
  version->assign(text, length);
  return true;
}

}  // namespace kavrel::platform
