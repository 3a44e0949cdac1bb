// SPDX-License-Identifier: MIT
#include "mainboard.h"

#include <cstdio>
#include <ctime>

namespace kavrel::sim {

namespace {
// Keeps the controller's changing state and exposes parts of it as routes and control items. The
// RTC and the watchdog have no ticking counter: each stores a starting point on the model clock,
// and the current value is worked out when asked for. Settings live in a working copy and a flash
// copy, and the registered byte handlers point straight into the working copy, so the board must
// outlive the registry.
constexpr long kSecondsPerDay = 24 * 60 * 60;

long SecondsOfDay(TimeOfDay time) { return time.hour * 3600L + time.minute * 60L + time.second; }

long HostSecondsOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
}

std::optional<TimeOfDay> ParseTime(const std::string& text) {
  unsigned hour = 0, minute = 0, second = 0;
  char tail = 0;
  // The extra %c catches trailing text: "12:30:00x" converts four fields and is refused, as is
  // "12:30" with two.
  if (std::sscanf(text.c_str(), "%u:%u:%u%c", &hour, &minute, &second, &tail) != 3) {
    return std::nullopt;
  }
  // Clamping to 255 keeps large numbers out of range after narrowing; 256 would otherwise wrap to
  // 0 and pass as valid.
  return TimeFromBytes({static_cast<uint8_t>(hour > 255 ? 255 : hour),
                        static_cast<uint8_t>(minute > 255 ? 255 : minute),
                        static_cast<uint8_t>(second > 255 ? 255 : second)});
}

std::string FormatTime(TimeOfDay time) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", time.hour, time.minute, time.second);
  return text;
}
}  // namespace

std::optional<TimeOfDay> TimeFromBytes(const Bytes& data) {
  if (data.size() != 3 || data[0] > 23 || data[1] > 59 || data[2] > 59) return std::nullopt;
  return TimeOfDay{data[0], data[1], data[2]};
}

Bytes BytesOf(TimeOfDay time) { return {time.hour, time.minute, time.second}; }

MainBoard::MainBoard(const ModelClock& clock) : clock_(clock) {
  // The host clock is read only here; from then on the RTC advances with the model clock.
  rtcSecondsAtSet_ = HostSecondsOfDay();
  rtcSetAt_ = clock_.Now();
  watchdogStart_ = rtcSetAt_;
}

// The flash copy is left alone, so a power cycle brings the stored settings back unless the
// defaults are stored first.
void MainBoard::LoadDefaults() {
  settings = Settings{};
  RestartWatchdog();
}

void MainBoard::PowerCycle() {
  // Settings changed since the last StoreInFlash are lost. The RTC is not touched and runs on.
  settings = flash;
  RestartWatchdog();
}

void MainBoard::SetRtc(TimeOfDay time) {
  rtcSecondsAtSet_ = SecondsOfDay(time);
  rtcSetAt_ = clock_.Now();
}

TimeOfDay MainBoard::Rtc() const {
  // The remainder wraps at midnight: set to 23:59:50, 15 seconds later it is 86390 + 15 = 86405,
  // which gives 5, or 00:00:05.
  const long seconds = (rtcSecondsAtSet_ + WholeSeconds(rtcSetAt_, clock_.Now())) % kSecondsPerDay;
  return {static_cast<uint8_t>(seconds / 3600), static_cast<uint8_t>(seconds / 60 % 60),
          static_cast<uint8_t>(seconds % 60)};
}

int MainBoard::WatchdogRemaining() const {
  // While disabled, the full time-out is reported.
  if ((settings.watchdog & kWatchdogEnabled) == 0) return settings.watchdogTimeout;
  const long left = settings.watchdogTimeout - WholeSeconds(watchdogStart_, clock_.Now());
  // Stops at 0 once expired: a time-out of 60 after 75 seconds would give -15.
  return left > 0 ? static_cast<int>(left) : 0;
}

void AddByteSettings(MainBoard& board, Registry& registry, const std::vector<ByteSetting>& rows) {
  for (const ByteSetting& row : rows) {
    // The pointer stays valid because LoadDefaults and PowerCycle assign into the same settings
    // object, so handlers see the new values at once.
    uint8_t* field = &(board.settings.*row.field);
    registry.routes.AddRead(kDeviceMainBoard, row.address, 0,
                            [field](const Bytes&) { return Bytes{*field}; });
    registry.routes.AddWrite(kDeviceMainBoard, row.address,
                             [field, allowed = row.allowedBits](const Bytes& data) {
                               // With allowed bits 0x0F, 0x13 leaves 0x10 after masking and is
                               // refused, keeping the old value.
                               if (data.size() != 1 || (data[0] & ~allowed) != 0) return false;
                               *field = data[0];
                               return true;
                             });
    registry.items.Add(ByteItem(row.name, row.help, field));
  }
}

Item TimeItem(std::string name, std::string help, std::function<TimeOfDay()> get,
              std::function<void(TimeOfDay)> set) {
  Item item;
  item.name = std::move(name);
  item.syntax = "HH:MM:SS";
  item.help = std::move(help);
  item.get = [get = std::move(get)](const Words&) { return FormatTime(get()); };
  item.set = [set = std::move(set)](const Words& args) {
    // The setter runs only with a time that passed the range check; a wrong argument count takes
    // the same error path.
    const auto time = args.size() == 1 ? ParseTime(args[0]) : std::nullopt;
    if (!time) return Error("expected a time HH:MM:SS");
    set(*time);
    return std::string("ok");
  };
  return item;
}

}  // namespace kavrel::sim
