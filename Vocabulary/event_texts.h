// The texts of the events the controller reports without being asked: the
// bits of a system alarm and of a battery module event, in the order they
// are listed.
#pragma once

namespace kavrel::vocabulary {

struct EventBit {
  int bit;
  const char* text;
};

constexpr int kSystemAlarmBitCount = 5;
extern const EventBit kSystemAlarmBits[kSystemAlarmBitCount];

constexpr int kBatteryEventBitCount = 4;
extern const EventBit kBatteryEventBits[kBatteryEventBitCount];

}  // namespace kavrel::vocabulary
