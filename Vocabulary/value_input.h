// SPDX-License-Identifier: MIT
// Typed values as people type them: besides what Parse accepts, a two-state
// switch also takes on/off, true/false and yes/no; and the spellings a typed
// value can be completed or corrected to.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "value_formats.h"

namespace kavrel::vocabulary {

// Parse, and for switches (Disable/Enable, Low/High, LED OFF/LED ON, Power
// off/Power on) also "on", "off", "true", "false", "yes", "no" in any case.
std::optional<int> ParseTyped(const Format& format, const std::string& word);

// The words a value of the format can be typed as, without blanks ("SIMCard2",
// "5Mins"), switches with "on" and "off" too; empty for numbers.
std::vector<std::string> TypedChoices(const Format& format);

// True for a two-state switch.
bool IsSwitch(const Format& format);

}  // namespace kavrel::vocabulary
