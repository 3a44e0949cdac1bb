// SPDX-License-Identifier: MIT
#include "event_texts.h"

#include "event_bits.h"

namespace kavreld::telemetry {

const char* EventKindName(EventKind kind) {
  switch (kind) {
    case EventKind::kKey:
      return "key";
    case EventKind::kAlarm:
      return "alarm";
    case EventKind::kBattery:
      return "battery";
  }
  return "unknown";
}

std::vector<std::string> EventTexts(EventKind kind, int value) {
  switch (kind) {
    case EventKind::kKey:
      // The key's byte is a code, not a set of flags.
      if (value == kavrel::vocabulary::kSleepKey.mask) return {kavrel::vocabulary::kSleepKey.text};
      return {};
    case EventKind::kAlarm:
      return kavrel::vocabulary::TextsOfSetBits(kavrel::vocabulary::kSystemAlarmBits, value);
    case EventKind::kBattery:
      return kavrel::vocabulary::TextsOfSetBits(kavrel::vocabulary::kBatteryAlarmBits, value);
  }
  return {};
}

}  // namespace kavreld::telemetry
