// SPDX-License-Identifier: MIT
// The two Windows sources of the SMBIOS table, driven directly: the system
// firmware table's block without its header, and the WMI read with its COM
// apartment rules.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "platform/smbios_source.h"
#include "platform/win32/firmware_tables.h"
#include "smbios.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kavrel::platform::ReadSmbiosFromFirmwareTable;
using kavrel::platform::ReadSmbiosFromWmi;

constexpr uint8_t kEndOfTableType = 127;

Bytes FirmwareTable(size_t capacity) {
  Bytes table(capacity);
  size_t length = 0;
  if (!ReadSmbiosFromFirmwareTable(table.data(), table.size(), &length)) return {};
  table.resize(length);
  return table;
}

// Runs f on a fresh thread, whose COM state is its own.
template <typename F>
void OnFreshThread(F f) {
  std::thread(f).join();
}

}  // namespace

TEST(FirmwareTablesTest, FirmwareTableHoldsWholeStructuresUpToTheEndOfTable) {
  const Bytes table = FirmwareTable(kavrel::kSmbiosTableLimit);
  ASSERT_FALSE(table.empty());
  const kavrel::SmbiosTable walk{table.data(), table.size()};
  size_t offset = 0;
  uint8_t lastType = 0;
  for (size_t size; (size = kavrel::SmbiosStructureSize(walk, offset)) != 0; offset += size) {
    lastType = table[offset];
    if (lastType == kEndOfTableType) break;
  }
  EXPECT_EQ(lastType, kEndOfTableType) << "walk stopped at offset " << offset << " of " << table.size();
}

TEST(FirmwareTablesTest, TableReadWithoutAFileIsTheFirmwareTable) {
  const Bytes firmware = FirmwareTable(kavrel::kSmbiosTableLimit);
  Bytes table(kavrel::kSmbiosTableLimit);
  size_t length = 0;
  ASSERT_TRUE(kavrel::platform::ReadSmbiosTable(table.data(), table.size(), &length));
  table.resize(length);
  EXPECT_EQ(table, firmware);
}

TEST(FirmwareTablesTest, SmallCapacityTakesThePrefixAndReportsItFull) {
  const Bytes whole = FirmwareTable(kavrel::kSmbiosTableLimit);
  ASSERT_GT(whole.size(), 16u);
  const Bytes prefix = FirmwareTable(16);
  EXPECT_EQ(prefix, Bytes(whole.begin(), whole.begin() + 16));
}

TEST(FirmwareTablesTest, WmiRefusesAThreadInASingleThreadedApartment) {
  bool read = true;
  OnFreshThread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    Bytes table(kavrel::kSmbiosTableLimit);
    size_t length = 0;
    read = ReadSmbiosFromWmi(table.data(), table.size(), &length);
    CoUninitialize();
  });
  EXPECT_FALSE(read);
}

TEST(FirmwareTablesTest, WmiReadLeavesTheThreadsComStateAsItFoundItAndMatchesTheFirmwareTable) {
  const Bytes firmware = FirmwareTable(kavrel::kSmbiosTableLimit);
  bool read = false;
  HRESULT afterwards = E_FAIL;
  Bytes table(kavrel::kSmbiosTableLimit);
  size_t length = 0;
  OnFreshThread([&] {
    read = ReadSmbiosFromWmi(table.data(), table.size(), &length);
    // S_OK only when the read left COM uninitialised on this thread.
    afterwards = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(afterwards)) CoUninitialize();
  });
  EXPECT_TRUE(read);
  EXPECT_EQ(afterwards, S_OK);
  // Some WMI providers (Wine's among them) offer the class without the table.
  if (length > 0) {
    table.resize(length);
    EXPECT_EQ(table, firmware);
  }
}
