// SPDX-License-Identifier: MIT
// The events the controller reports without being asked, bit by bit, with the
// texts the utility shows for them and a short name for configuration files,
// logs and topics. Header only: plain tables, usable without the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavrel::vocabulary {

struct EventBit {
  uint8_t mask;
  const char* name;  // lower-case, dash-separated
  const char* text;  // as the utility shows it
};

// The key notification's value for the sleep key.
constexpr uint8_t kSleepKeyValue = 0x81;
constexpr EventBit kSleepKey = {kSleepKeyValue, "sleep-key", "Sleep Key"};

constexpr EventBit kSystemAlarmBits[] = {
    {0x01, "over-voltage", "Over voltage"},
    {0x02, "lower-voltage", "Lower voltage"},
    {0x04, "over-temperature", "Over temperature"},
    {0x08, "lower-temperature", "Lower temperature"},
    {0x10, "fan-error", "Fan error"},
};

constexpr EventBit kBatteryAlarmBits[] = {
    {0x01, "low-backup-battery", "Low Backup Battery"},
    {0x02, "over-temperature", "Over Temperature"},
    {0x04, "under-temperature", "Under Temperature"},
    {0x08, "vin-lost", "Vin Lost"},
};

// The texts of the bits set in a notification's value, in table order.
template <size_t N>
std::vector<std::string> TextsOfSetBits(const EventBit (&bits)[N], int value) {
  std::vector<std::string> texts;
  for (const EventBit& bit : bits) {
    if ((value & bit.mask) != 0) texts.emplace_back(bit.text);
  }
  return texts;
}

}  // namespace kavrel::vocabulary
