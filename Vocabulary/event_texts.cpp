#include "event_texts.h"

namespace kavrel::vocabulary {

namespace {

struct Flag {
  int mask;
  const char* text;
};

constexpr int kSleepKey = 0x81;

constexpr Flag kKeyFlags[] = {{kSleepKey, "Sleep Key"}};
constexpr Flag kAlarmFlags[] = {
    {0x01, "Over voltage"}, {0x02, "Lower voltage"}, {0x04, "Over temperature"},
    {0x08, "Lower temperature"}, {0x10, "Fan error"},
};
constexpr Flag kBatteryFlags[] = {
    {0x01, "Low Backup Battery"}, {0x02, "Over Temperature"}, {0x04, "Under Temperature"}, {0x08, "Vin Lost"},
};

template <size_t N>
std::vector<std::string> TextsOf(const Flag (&flags)[N], int value, bool whole) {
  std::vector<std::string> texts;
  for (const Flag& flag : flags) {
    const bool set = whole ? value == flag.mask : (value & flag.mask) != 0;
    if (set) texts.emplace_back(flag.text);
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
      return TextsOf(kKeyFlags, value, true);  // the key byte is a code, not a set of flags
    case EventKind::kAlarm:
      return TextsOf(kAlarmFlags, value & 0xFF, false);
    case EventKind::kBattery:
      return TextsOf(kBatteryFlags, value & 0xFF, false);
  }
  return {};
}

}  // namespace kavrel::vocabulary
