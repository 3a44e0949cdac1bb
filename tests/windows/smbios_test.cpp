// SPDX-License-Identifier: MIT
// The BIOS version exports of Kavrel.dll: from a table file named by
// KAVREL_SMBIOS_TABLE, and from the system's firmware table without it.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Kavrel.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kBiosInformationType = 0;
constexpr uint8_t kOemStringsType = 11;
constexpr uint8_t kEndOfTableType = 127;

// One structure: header, formatted bytes, strings (an empty set is two NULs).
Bytes Structure(uint8_t type, Bytes formatted, const std::vector<std::string>& strings) {
  Bytes out = {type, static_cast<uint8_t>(4 + formatted.size()), 0x00, 0x00};
  for (uint8_t byte : formatted) out.push_back(byte);
  for (const std::string& text : strings) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  }
  if (strings.empty()) out.push_back(0);
  out.push_back(0);
  return out;
}

// BIOS Information (SMBIOS 2.0 layout) naming its second string as the version.
Bytes BiosInformation(const std::string& version) {
  Bytes formatted(0x12 - 4, 0);
  formatted[0] = 1;  // vendor
  formatted[1] = 2;  // version
  return Structure(kBiosInformationType, formatted, {"Vendor", version});
}

// OEM-string structures until there are at least size bytes, then the BIOS
// Information and the end of the table.
Bytes TableOfAtLeast(size_t size, const std::string& version) {
  Bytes table;
  const Bytes filler = Structure(kOemStringsType, {1}, {std::string(200, 'x')});
  while (table.size() < size) table.insert(table.end(), filler.begin(), filler.end());
  const Bytes bios = BiosInformation(version);
  table.insert(table.end(), bios.begin(), bios.end());
  const Bytes end = Structure(kEndOfTableType, {}, {});
  table.insert(table.end(), end.begin(), end.end());
  return table;
}

class SmbiosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char directory[MAX_PATH];
    char path[MAX_PATH];
    GetTempPathA(sizeof directory, directory);
    GetTempFileNameA(directory, "kvs", 0, path);
    path_ = path;
  }
  void TearDown() override {
    _putenv_s("KAVREL_SMBIOS_TABLE", "");
    DeleteFileA(path_.c_str());
  }

  void UseTable(const Bytes& table) {
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(table.data()), table.size());
    _putenv_s("KAVREL_SMBIOS_TABLE", path_.c_str());
  }

  std::string path_;
};

}  // namespace

TEST_F(SmbiosTest, VersionComesFromTheTableFile) {
  UseTable(TableOfAtLeast(0, "V1.23 (Kavrel)"));
  char narrow[64] = "unchanged";
  EXPECT_EQ(Get_BIOS_Version(narrow, sizeof narrow), 1);
  EXPECT_STREQ(narrow, "V1.23 (Kavrel)");
  unsigned short wide[64] = {};
  EXPECT_EQ(Get_BIOS_Version_W(wide, 64), 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide)), u"V1.23 (Kavrel)");
}

TEST_F(SmbiosTest, TablesBelowTheLimitAreReadWholeAndLargerOnesRefused) {
  const struct {
    size_t size;
    unsigned char result;
  } cases[] = {{62000, 1}, {64000, 0}, {200000, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    UseTable(TableOfAtLeast(c.size, "Far"));
    char version[16] = "unchanged";
    EXPECT_EQ(Get_BIOS_Version(version, sizeof version), c.result);
    EXPECT_STREQ(version, c.result == 1 ? "Far" : "unchanged");
  }
}

TEST_F(SmbiosTest, MissingTableFileGivesNothingEvenWithAFirmwareTable) {
  _putenv_s("KAVREL_SMBIOS_TABLE", (path_ + ".missing").c_str());
  char version[64] = "unchanged";
  EXPECT_EQ(Get_BIOS_Version(version, sizeof version), 0);
  EXPECT_STREQ(version, "unchanged");
}

TEST_F(SmbiosTest, FirmwareTableGivesTheSameVersionToBothExports) {
  char narrow[256] = "unchanged";
  ASSERT_EQ(Get_BIOS_Version(narrow, sizeof narrow), 1);
  unsigned short wide[256] = {};
  ASSERT_EQ(Get_BIOS_Version_W(wide, 256), 1);
  std::string back;
  for (const unsigned short* c = wide; *c != 0; ++c) back.push_back(static_cast<char>(*c));
  EXPECT_EQ(back, narrow);
}

// The firmware table needs no COM, so a thread in a single-threaded apartment
// reads it too.
TEST_F(SmbiosTest, FirmwareTableIsReadOnASingleThreadedApartment) {
  unsigned char result = 0;
  std::thread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    char version[256];
    result = Get_BIOS_Version(version, sizeof version);
    CoUninitialize();
  }).join();
  EXPECT_EQ(result, 1);
}
