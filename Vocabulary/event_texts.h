// The controller's unasked reports (sleep key, system alarm, battery module
// event) in the words the utility's pages show for them.
#pragma once

#include <string>
#include <vector>

namespace kavrel::vocabulary {

enum class EventKind { kKey, kAlarm, kBattery };

// "key", "alarm", "battery": a word fit for a topic, a label or a log field.
const char* EventKindName(EventKind kind);

// The texts of every flag set in the value, in the order the pages list them:
// alarm 0x03 gives "Over voltage", "Lower voltage"; the sleep key (0x81) gives
// "Sleep Key". A value without a known flag gives none.
std::vector<std::string> EventTexts(EventKind kind, int value);

}  // namespace kavrel::vocabulary
