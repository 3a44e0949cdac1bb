// SPDX-License-Identifier: MIT
// How a value reads on the utility's pages, and which typed values a setting
// accepts for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kavrel::vocabulary {

struct Format {
  enum Kind {
    kTable,       // texts[value]; values outside the table read as `otherwise`
    kNumber,      // printf pattern of the value; settable within lo..hi
    kMillivolts,  // the value in volts with one decimal, "%2.1f V"
    kLetter,      // 'A' + value (hardware revisions)
    kPoeLink,     // a PoE port's detection and classification byte
  };
  Kind kind;
  std::vector<const char*> texts = {};
  std::vector<const char*> aliases = {};  // kTable: a shorter accepted spelling of each text
  const char* pattern = "%d";
  int lo = 0;
  int hi = 0;
  const char* otherwise = "Undefined";
};

std::string Render(const Format& format, int value);

// Accepts a table text (letter case and blanks ignored, so "sim card 2" and
// "SIM Card 2" are the same) or a plain decimal number within the range, a
// number also as Render writes it ("30 Sec"). The whole word must match.
std::optional<int> Parse(const Format& format, const std::string& word);

// "Disable (0), Enable (1)" or "a number from 3 to 255": for usage errors and help.
std::string Allowed(const Format& format);

// Strict whole-word numbers: decimal, or hexadecimal with 0x when allowHex.
std::optional<int> ParseInteger(const std::string& word, int lo, int hi, bool allowHex = false);

// The value formats of the pages.
namespace formats {
extern const Format kEnable, kIgnition, kSimCard, kSlotMode, kLevel, kLed;
extern const Format kMcuVersion, kNumber, kHertz, kMillivolts, kLetter, kPowerType;
extern const Format kVoltagePair, kDelayOff, kDelayOn, kWatchdogTimeout, kHour, kMinute;
extern const Format kBatteryMcuVersion, kBatteryLevel, kBatteryPowerMode, kBatteryThreshold;
extern const Format kBatteryStatus, kCelsius, kPercent, kBatteryDelay, kSeconds, kMilliamps;
extern const Format kPortPower, kPoeLink;
}  // namespace formats

}  // namespace kavrel::vocabulary
