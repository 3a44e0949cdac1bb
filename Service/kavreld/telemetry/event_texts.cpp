#include "event_texts.h"

#include "event_bits.h"

namespace kavreld::telemetry {

namespace {

using kavrel::vocabulary::EventBit;

template <size_t N>
std::vector<std::string> FlagTexts(const EventBit (&bits)[N], int value) {
  std::vector<std::string> texts;
  for (const EventBit& bit : bits) {
    if ((value & bit.mask) != 0) texts.emplace_back(bit.text);
  }
  return texts;
}

}  // namespace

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
      return FlagTexts(kavrel::vocabulary::kSystemAlarmBits, value);
    case EventKind::kBattery:
      return FlagTexts(kavrel::vocabulary::kBatteryAlarmBits, value);
  }
  return {};
}

}  // namespace kavreld::telemetry
