// SPDX-License-Identifier: MIT
// The controller's unasked reports as telemetry names them: the kind (a topic
// level and a label), the events of a report by the names the journal gives
// them (KAVREL_EVENT) and the texts the utility shows.
#pragma once

#include <string>
#include <vector>

namespace kavreld::telemetry {

enum class EventKind { kKey, kAlarm, kBattery };
constexpr EventKind kEventKinds[] = {EventKind::kKey, EventKind::kAlarm, EventKind::kBattery};

// "key", "alarm", "battery".
const char* EventKindName(EventKind kind);

// Every event a kind can report: "sleep-key"; "alarm-over-voltage", ...;
// "battery-vin-lost", ...
std::vector<std::string> KnownEvents(EventKind kind);

// The events of one report: alarm 0x03 gives "alarm-over-voltage",
// "alarm-lower-voltage"; a value without a known flag nothing.
std::vector<std::string> EventNames(EventKind kind, int value);

// The same as the utility shows them: "Over voltage", "Lower voltage".
std::vector<std::string> EventTexts(EventKind kind, int value);

}  // namespace kavreld::telemetry
