// SPDX-License-Identifier: MIT
#include "value_formats.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace kavrel::vocabulary {

namespace {

// The pattern must take exactly one int, since nothing checks it against the argument; text beyond
// 63 characters is cut off.
std::string Printf(const char* pattern, int value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Removes blanks everywhere, not just at the ends: "SIM Card 2" becomes "simcard2". The casts to
// unsigned char are needed because the character functions are undefined for negative values,
// which the bytes of "°" can be.
std::string Folded(const std::string& text) {
  std::string folded;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) == 0) {
      folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return folded;
}

// Detection result (bits 0-2) and classification result (bits 4-6) of a port.
const char* const kDetection[8] = {"Unknow",        "Short",        "Cpd too high", "RSIG too low",
                                   "Good",          "RSIG too high", "Open Circuit", ""};
// Both tables have eight entries, so a three-bit index cannot leave them. The order is the code,
// not the class number: code 6 is "Class 0".
const char* const kClassification[8] = {"Unknow",  "Class 1", "Class 2", "Class 3",
                                        "Class 4", "",        "Class 0", "Over-Current"};

// "30 Sec" for the pattern "%d Sec": the number with the pattern's words
// around it, as Render writes it.
std::optional<int> ParseRendered(const Format& format, const std::string& word) {
  const std::string pattern = format.pattern;
  const size_t conversion = pattern.find("%d");
  // Only a literal "%d" counts, so padded patterns such as "KRL4N%02d" are not read back. A bare
  // "%d" has no words around it and Parse has already tried it as a plain number.
  if (conversion == std::string::npos || pattern.size() == 2) return std::nullopt;
  std::string after = Folded(pattern.substr(conversion + 2));
  // The pattern writes a percent sign as "%%" but the rendered text has one, so one is dropped
  // before comparing.
  if (const size_t percent = after.find("%%"); percent != std::string::npos) after.erase(percent, 1);
  const std::string before = Folded(pattern.substr(0, conversion));
  const std::string folded = Folded(word);
  // The word must be longer than both parts together, which leaves at least one character for the
  // number and keeps the substr lengths valid.
  if (folded.size() <= before.size() + after.size() || folded.compare(0, before.size(), before) != 0 ||
      folded.compare(folded.size() - after.size(), after.size(), after) != 0) {
    return std::nullopt;
  }
  // For "30 Sec" and "%d Sec" the folded word is "30sec"; taking off "sec" leaves "30", which
  // still has to lie within lo..hi.
  return ParseInteger(folded.substr(before.size(), folded.size() - before.size() - after.size()), format.lo,
                      format.hi);
}

}  // namespace

std::optional<int> ParseInteger(const std::string& word, int lo, int hi, bool allowHex) {
  const bool hex = allowHex && word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  const char* first = word.data() + (hex ? 2 : 0);
  const char* last = word.data() + word.size();
  // from_chars would accept a minus sign, so the first character must be a digit or hex letter;
  // negative numbers are refused whatever lo is. A hex letter in a decimal word passes here but
  // fails in from_chars.
  if (first == last || std::isxdigit(static_cast<unsigned char>(*first)) == 0) return std::nullopt;
  long value = 0;
  const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
  // end must reach the last character, so "12abc" is refused, as is "0x1F" without allowHex; with
  // it, "0x1F" gives 31. A number too large for long comes back as an error and is refused too.
  if (error != std::errc() || end != last || value < lo || value > hi) return std::nullopt;
  return static_cast<int>(value);
}

std::string Render(const Format& format, int value) {
  switch (format.kind) {
    case Format::kTable:
      // The sign is tested first, since a negative value cast to size_t would become a huge index.
      if (value >= 0 && static_cast<size_t>(value) < format.texts.size()) return format.texts[value];
      return format.otherwise;
    case Format::kNumber:
      return Printf(format.pattern, value);
    case Format::kMillivolts: {
      char text[64];
      std::snprintf(text, sizeof text, "%2.1f V", value / 1000.0);
      return text;
    }
    // '~' - 'A' is 61, so 0 reads "A", 61 reads "~", and 62 falls to the text in otherwise.
    case Format::kLetter:
      // Only letters and the printable characters after them; anything else
      // would not be text at all.
      if (value >= 0 && value <= '~' - 'A') return std::string(1, static_cast<char>('A' + value));
      return format.otherwise;
    case Format::kPoeLink:
      // For 0x24 the low bits give 4, "Good", and the bits above give 2, so the result is "Good,
      // Class 2"; bits 3 and 7 are ignored.
      return std::string(kDetection[value & 7]) + ", " + kClassification[(value >> 4) & 7];
  }
  return format.otherwise;
}

std::optional<int> Parse(const Format& format, const std::string& word) {
  // A format left with lo and hi at 0 accepts just 0, so a number that is to be set needs its
  // range.
  if (format.kind == Format::kNumber) {
    const std::optional<int> plain = ParseInteger(word, format.lo, format.hi);
    return plain ? plain : ParseRendered(format, word);
  }
  // Millivolts, letters and PoE link states are for display and take no typed value.
  if (format.kind != Format::kTable) return std::nullopt;
  const std::string folded = Folded(word);
  // Texts and aliases are tried before the number, and the lowest index wins if two fold to the
  // same word. The alias list may be shorter than the texts, hence the bound check. A blank word
  // is kept from matching an empty text.
  for (size_t i = 0; i < format.texts.size(); ++i) {
    const bool alias = i < format.aliases.size() && folded == Folded(format.aliases[i]);
    if (!folded.empty() && (alias || folded == Folded(format.texts[i]))) return static_cast<int>(i);
  }
  // What matches no text may still be the position itself; an empty table gives an upper limit of
  // -1 and so accepts nothing.
  return ParseInteger(word, 0, static_cast<int>(format.texts.size()) - 1);
}

// kPortPower gives "Power off" or "off" (0), "Power on" or "on" (1), with the quotes. Kinds
// without texts give an empty string.
std::string Allowed(const Format& format) {
  if (format.kind == Format::kNumber) {
    return "a number from " + std::to_string(format.lo) + " to " + std::to_string(format.hi);
  }
  std::string allowed;
  for (size_t i = 0; i < format.texts.size(); ++i) {
    if (i > 0) allowed += ", ";
    allowed += "\"" + std::string(format.texts[i]) + "\"";
    if (i < format.aliases.size()) allowed += " or \"" + std::string(format.aliases[i]) + "\"";
    allowed += " (" + std::to_string(i) + ")";
  }
  return allowed;
}

namespace formats {

// In every table the position is the value, so inserting or reordering texts changes what is shown
// and what is set. These objects hold vectors and are built at program start; another file's
// static initialiser must not rely on them being ready.
const Format kEnable{Format::kTable, {"Disable", "Enable"}};
const Format kIgnition{Format::kTable, {"OFF", "ON"}};
const Format kSimCard{Format::kTable, {"SIM Card 1", "SIM Card 2"}};
const Format kSlotMode{Format::kTable, {"SATA", "PCIE"}};
const Format kLevel{Format::kTable, {"Low", "High"}};
const Format kLed{Format::kTable, {"LED OFF", "LED ON"}};
const Format kMcuVersion{Format::kNumber, {}, {}, "KRL4N%02d"};
const Format kNumber{Format::kNumber};
const Format kHertz{Format::kNumber, {}, {}, "%d Hz"};
const Format kMillivolts{Format::kMillivolts};
const Format kLetter{Format::kLetter};
const Format kPowerType{Format::kTable, {"9~36V(default)", "Reserved(9~36)", "24V", "12V"}};
const Format kVoltagePair{Format::kTable,
                          {"11.5V  10.5V    23.0V   21.0V", "12.0V  11.0V    24.0V   22.0V",
                           "12.5V  11.0V    25.0V   22.0V", "12.5V  11.5V    25.0V   23.0V"}};
// These read differently from the selector items in choices, but fold to the same words, so either
// spelling parses to the same code.
const Format kDelayOff{Format::kTable,
                       {"20 sec", "1 Min", "5 Mins", "10 Mins", "30 Mins", "1 Hour", "6 Hours", "18 Hours"}};
const Format kDelayOn{Format::kTable,
                      {"10 sec", "30 sec", "1 Min", "5 Mins", "10 Mins", "15 Mins", "30 Mins", "1 Hour"}};
const Format kWatchdogTimeout{Format::kNumber, {}, {}, "%d Sec", 3, 255};
const Format kHour{Format::kNumber, {}, {}, "%d", 0, 23};
const Format kMinute{Format::kNumber, {}, {}, "%d", 0, 59};
const Format kBatteryMcuVersion{Format::kNumber, {}, {}, "PMK_R%02d"};
// The module's outputs read as "High" for any value but 0.
const Format kBatteryLevel{Format::kTable, {"Low", "High"}, {}, "%d", 0, 0, "High"};
const Format kBatteryPowerMode{Format::kTable, {"12V", "24V"}};
const Format kBatteryThreshold{Format::kTable,
                               {"12.5V  11.5V  /  25.0V   23.0V", "13.0V  12.0V  /  26.0V   24.0V"}};
const Format kBatteryStatus{Format::kTable,
                            {"N/A", "Charge Finish.", "Charge Now.", "Discharge Now.", "Charge Stop.", "Idle."}};
const Format kCelsius{Format::kNumber, {}, {}, "%d\u00b0C"};
const Format kPercent{Format::kNumber, {}, {}, "%d %%"};
// The codes differ from the other delay tables: 3 is "20 Mins" here but "10 Mins" in kDelayOff.
const Format kBatteryDelay{Format::kTable, {"5 Mins", "10 Mins", "15 Mins", "20 Mins", "30 Mins", "45 Mins"}};
const Format kSeconds{Format::kNumber, {}, {}, "%d Sec"};
const Format kMilliamps{Format::kNumber, {}, {}, "%d mA"};
const Format kPortPower{Format::kTable, {"Power off", "Power on"}, {"off", "on"}};
const Format kPoeLink{Format::kPoeLink};

}  // namespace formats

}  // namespace kavrel::vocabulary
