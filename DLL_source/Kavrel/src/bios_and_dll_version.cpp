// SPDX-License-Identifier: MIT
// The identity exports: the firmware's BIOS version and the library's version.
// None of them touches the serial link or the library lock.
#include <cstring>
#include <string>

#include "Kavrel.h"
#include "smbios.h"

namespace {

// The project's version, given by the build.
constexpr int kDllMajorVersion = KAVREL_VERSION_MAJOR;
constexpr int kDllMinorVersion = KAVREL_VERSION_MINOR;

}  // namespace

extern "C" {

unsigned char Get_BIOS_Version(char* szBIOS_Ver, int nSize) {
  if (szBIOS_Ver == nullptr || nSize <= 0) return 0;
  std::string version;
  if (!kavrel::ReadBiosVersion(&version)) return 0;
  if (version.size() >= static_cast<size_t>(nSize)) {
    szBIOS_Ver[0] = '\0';
    return 0;
  }
  std::memcpy(szBIOS_Ver, version.c_str(), version.size() + 1);
  return 1;
}

unsigned char Get_BIOS_Version_W(unsigned short* szBIOS_Ver, unsigned int nSize) {
  if (szBIOS_Ver == nullptr || nSize == 0) return 0;
  std::string version;
  if (!kavrel::ReadBiosVersion(&version) || version.size() >= nSize) return 0;
  // Firmware strings are single bytes; each one becomes the character of the
  // same value (Latin-1).
  for (size_t i = 0; i < version.size(); ++i) szBIOS_Ver[i] = static_cast<unsigned char>(version[i]);
  szBIOS_Ver[version.size()] = 0;
  return 1;
}

void Get_DLL_Version(int* nMajorVersion, int* nMinorVersion) {
  if (nMajorVersion == nullptr || nMinorVersion == nullptr) return;
  *nMajorVersion = kDllMajorVersion;
  *nMinorVersion = kDllMinorVersion;
}

}  // extern "C"
