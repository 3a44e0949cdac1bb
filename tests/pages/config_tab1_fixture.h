// SPDX-License-Identifier: MIT
// The "Config 1" page against the simulator, with a firmware table of the
// test's own for the BIOS version, and the rows that follow the slot modes.
#pragma once

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "dialogconfigtab1.h"
#include "page_fixture.h"

namespace kavrel::test::config1 {

using C = CDialogConfigTab1;

// Every field the controller's values fill (1001 holds the BIOS version).
inline const std::vector<int> kFields = {C::kMcuVersion,  C::kIgnition, C::kInputVoltage, C::kInputFrequency, C::kWwan1,
                                         C::kWwanWakeup1, C::kWwan2,    C::kWwan3,        C::kWwan4,          C::kWiFi,
                                         C::kBluetooth,   C::kSim1,     C::kSim2,         C::kSim3,           C::kSim4,
                                         C::kSlotCn3,     C::kSlotCn4};

// Controls of the rows that slot CN3 (WiFi, Bluetooth) and slot CN4 (both
// "WWAN 4" rows) show in PCIE mode and hide in SATA mode.
inline const std::vector<int> kCn3Rows = {C::kWiFi,      C::kWiFiSelector,      C::kWiFiLabel,    C::kWiFiSet,
                                          C::kBluetooth, C::kBluetoothSelector, C::kBluetoothSet, 1050};
inline const std::vector<int> kCn4Rows = {C::kWwan4,        C::kWwan4Selector, C::kWwan4Label, C::kSim4,
                                          C::kSim4Selector, C::kSim4Set,       C::kSim4Label};

inline constexpr const char* kBiosVersion = "1.07.B2";
inline constexpr const char* kMissingTable = "/nonexistent/kavrel-table";

// Names the firmware table the library reads the BIOS version from.
inline void UseFirmwareTable(const std::string& path) {
#ifdef _WIN32
  _putenv_s("KAVREL_SMBIOS_TABLE", path.c_str());
#else
  setenv("KAVREL_SMBIOS_TABLE", path.c_str(), 1);
#endif
}

inline void ForgetFirmwareTable() {
#ifdef _WIN32
  _putenv_s("KAVREL_SMBIOS_TABLE", "");
#else
  unsetenv("KAVREL_SMBIOS_TABLE");
#endif
}

// A firmware table holding one BIOS Information structure (SMBIOS 2.0 layout)
// whose version is string number versionNumber (2: kBiosVersion; 0: none),
// and the end of the table. The file is this process's own: test programs
// run side by side.
inline std::string WriteBiosTable(char versionNumber = 0x02) {
  const std::string path = ::testing::TempDir() + "config_tab1_bios." + std::to_string(getpid()) + ".bin";
  std::string table = {0x00, 0x12, 0x00, 0x00, 0x01, versionNumber, 0x00, 0x00, 0x03, 0x0F};
  table += std::string(8, '\0');
  for (const std::string text : {"Firmware Works", kBiosVersion, "03/14/2024"}) table += text + '\0';
  table += '\0';
  table += std::string{0x7F, 0x04, 0x00, 0x00, 0x00, 0x00};
  std::ofstream(path, std::ios::binary) << table;
  return path;
}

// A first read of the slot modes, then a second one by another way; the
// texts and the rows after the second.
struct SlotCase {
  const char* name;
  int before;  // pcie-mode of the first read (bit 0 CN3, bit 1 CN4)
  enum class Then { Read, Button, Fails } then;
  // pcie-mode of the second read, or the items chosen for the button
  int after;
  const char* cn3Text;
  const char* cn4Text;
  bool cn3Shown;
  bool cn4Shown;
};
inline void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

class Config1Test : public PageTest<CDialogConfigTab1> {
 protected:
  void SetUp() override {
    UseFirmwareTable(table_);
    PageTest::SetUp();
  }
  void TearDown() override {
    PageTest::TearDown();
    std::remove(table_.c_str());
    ForgetFirmwareTable();
  }

  void ExpectRowsShown(const std::vector<int>& controls, bool shown) {
    for (int id : controls) EXPECT_EQ(Shown(*page, id), shown) << id;
  }
  void RefreshAgain() {
    page->Rearm();
    RefreshSteps(kFields);
  }

  // The case's first read of the slot modes, and the rows it shows.
  void ReadSlotModes(const SlotCase& c) {
    line.Command("set pcie-mode " + std::to_string(c.before));
    RefreshSteps(kFields);
    ExpectRowsShown(kCn3Rows, (c.before & 1) != 0);
    ExpectRowsShown(kCn4Rows, (c.before & 2) != 0);
  }

  // The case's second read, and the texts and rows after it.
  void ReadSlotModesAgain(const SlotCase& c) {
    switch (c.then) {
      case SlotCase::Then::Read:
        line.Command("set pcie-mode " + std::to_string(c.after));
        RefreshAgain();
        break;
      case SlotCase::Then::Button:
        Select(C::kSlotCn3Selector, c.after & 1);
        Select(C::kSlotCn4Selector, (c.after >> 1) & 1);
        Click(C::kSlotSet);
        EXPECT_EQ(status.text, "Set PCIE SATA Mode Success.");
        EXPECT_EQ(line.Command("get pcie-mode"), std::to_string(c.after));
        break;
      case SlotCase::Then::Fails:
        Disconnect();
        RefreshAgain();
        break;
    }

    EXPECT_EQ(Text(C::kSlotCn3), c.cn3Text);
    EXPECT_EQ(Text(C::kSlotCn4), c.cn4Text);
    ExpectRowsShown(kCn3Rows, c.cn3Shown);
    ExpectRowsShown(kCn4Rows, c.cn4Shown);
  }

 private:
  const std::string table_ = WriteBiosTable();
};

}  // namespace kavrel::test::config1
