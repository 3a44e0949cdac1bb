// SPDX-License-Identifier: MIT
#include "value_input.h"

#include <algorithm>
#include <cctype>

namespace kavrel::vocabulary {

namespace {

// Turns typed words into a format's values and lists the spellings offered for them. Both jobs ask
// IsSwitch, which looks a format up in this table by address, so an equal copy of a Format would
// not count as a switch. Parse has the first say on a word; the extra on/off words are tried only
// when it returns nothing.
const Format* const kSwitches[] = {&formats::kEnable, &formats::kLevel, &formats::kLed, &formats::kBatteryLevel,
                                   &formats::kPortPower, &formats::kIgnition};

struct SwitchWord {
  const char* word;
  int value;
};

const SwitchWord kSwitchWords[] = {{"on", 1}, {"off", 0}, {"true", 1}, {"false", 0}, {"yes", 1}, {"no", 0}};

std::string Lower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string WithoutBlanks(const char* text) {
  std::string word;
  for (const char* c = text; *c != '\0'; ++c) {
    // The cast keeps isspace defined for bytes above 127, which a plain char may hold as negative
    // numbers.
    if (std::isspace(static_cast<unsigned char>(*c)) == 0) word += *c;
  }
  return word;
}

}  // namespace

bool IsSwitch(const Format& format) {
  return std::find(std::begin(kSwitches), std::end(kSwitches), &format) != std::end(kSwitches);
}

std::optional<int> ParseTyped(const Format& format, const std::string& word) {
  // This tests the optional, not the number, so a parsed 0 is returned too.
  if (const std::optional<int> value = Parse(format, word)) return value;
  if (!IsSwitch(format)) return std::nullopt;
  const std::string lower = Lower(word);
  for (const SwitchWord& entry : kSwitchWords) {
    if (lower == entry.word) return entry.value;
  }
  return std::nullopt;
}

std::vector<std::string> TypedChoices(const Format& format) {
  std::vector<std::string> choices;
  if (format.kind != Format::kTable) return choices;
  for (const char* text : format.texts) choices.push_back(WithoutBlanks(text));
  for (const char* alias : format.aliases) choices.push_back(WithoutBlanks(alias));
  if (IsSwitch(format)) {
    for (const char* word : {"on", "off"}) {
      // The comparison is case-sensitive: a table with "on" gains nothing, one with "On" still
      // gains "on".
      if (std::find(choices.begin(), choices.end(), word) == choices.end()) choices.push_back(word);
    }
  }
  return choices;
}

}  // namespace kavrel::vocabulary
