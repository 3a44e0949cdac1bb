// SPDX-License-Identifier: MIT
// Power management: delay timers, low-voltage protection, the RTC and its
// wake-up alarm, "load default" and "flash update".
#include "mainboard.h"

namespace kavrel::sim {

namespace {
// Connects the main board's timers, alarm, clock and flash commands to the registry.
// RegisterPowerManagement adds plain byte settings from a table and leaves the alarm, the RTC and
// the two commands to helpers of their own, since these need time conversion or an action on the
// board. The handlers hold a reference to the board, so it must outlive the registry.
constexpr uint8_t kLoadDefault = 8;
constexpr uint8_t kRtcTimer = 9;
constexpr uint8_t kAlarmTimer = 19;
constexpr uint8_t kFlashUpdate = 32;
constexpr uint8_t kFlashUpdateData = 0x01;

void AddAlarm(MainBoard& board, Registry& registry) {
  registry.routes.AddRead(kDeviceMainBoard, kAlarmTimer, 0,
                          [&board](const Bytes&) { return BytesOf(board.settings.alarm); });
  registry.routes.AddWrite(kDeviceMainBoard, kAlarmTimer, [&board](const Bytes& data) {
    const auto time = TimeFromBytes(data);
    // Data that does not convert to a time leaves the old alarm in place, and the false returned
    // below makes AddWrite answer 0.
    if (time) board.settings.alarm = *time;
    return time.has_value();
  });
  registry.items.Add(TimeItem(
      "alarm", "RTC wake-up time", [&board] { return board.settings.alarm; },
      [&board](TimeOfDay time) { board.settings.alarm = time; }));
}

void AddRtc(MainBoard& board, Registry& registry) {
  // The RTC gets a write route here but no read route; its value is read through the item below.
  registry.routes.AddWrite(kDeviceMainBoard, kRtcTimer, [&board](const Bytes& data) {
    const auto time = TimeFromBytes(data);
    if (time) board.SetRtc(*time);
    return time.has_value();
  });
  Item rtc = TimeItem(
      "rtc", "the running real-time clock (starts at the host's local time)",
      [&board] { return board.Rtc(); }, [&board](TimeOfDay time) { board.SetRtc(time); });
  rtc.showDefault = false;
  registry.items.Add(std::move(rtc));
}

void AddFlashAndDefaults(MainBoard& board, Registry& registry) {
  registry.routes.AddWrite(kDeviceMainBoard, kLoadDefault, [&board](const Bytes& data) {
    if (!data.empty()) return false;
    board.LoadDefaults();
    return true;
  });
  registry.routes.AddWrite(kDeviceMainBoard, kFlashUpdate, [&board](const Bytes& data) {
    // The data must be exactly this one byte: an empty write, or the byte sent twice, is answered
    // with 0 and stores nothing.
    if (data != Bytes{kFlashUpdateData}) return false;
    board.StoreInFlash();
    return true;
  });
}
}  // namespace

void RegisterPowerManagement(MainBoard& board, Registry& registry) {
  AddByteSettings(board, registry,
                  {
                      {"delay-time", 17, &Settings::delayTime, 0xFF,
                       "bits 0-2 off code, 3-5 on code, 6 off enable, 7 on enable"},
                      {"startup-shutdown", 18, &Settings::startupShutdown, 0x03,
                       "low-voltage protection code 0..3"},
                      {"rtc-wakeup", 27, &Settings::rtcWakeup, 0x01, "RTC wake-up function 0/1"},
                  });
  AddAlarm(board, registry);
  AddRtc(board, registry);
  AddFlashAndDefaults(board, registry);
}

}  // namespace kavrel::sim
