// SPDX-License-Identifier: MIT
// The controller's unasked reports as telemetry names them: the kind (a topic
// level and a label) and the texts the utility shows for the flags set.
#pragma once

#include <string>
#include <vector>

namespace kavreld::telemetry {

enum class EventKind { kKey, kAlarm, kBattery };

// "key", "alarm", "battery".
const char* EventKindName(EventKind kind);

// Alarm 0x03 gives "Over voltage", "Lower voltage"; the sleep key (0x81)
// "Sleep Key"; a value without a known flag nothing.
std::vector<std::string> EventTexts(EventKind kind, int value);

}  // namespace kavreld::telemetry
