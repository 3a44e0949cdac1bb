// Main board: delay timers, low-voltage protection, RTC wake-up, defaults, flash.
#include "transaction.h"

using namespace kavrel;

namespace row {
// Timers, start-up options, RTC wake-up, defaults and flash update for the main board, each a row
// handed to Query or Set. The ranges and arguments declared first are shared by the alarm and RTC
// clock settings, so both accept the same times and lay them out alike.
constexpr Range kHour{0, 23};
constexpr Range kMinuteOrSecond{0, 59};
// Hour, minute and second each take their own data byte as plain binary, so 23:59:00 is sent as 17
// 3B 00 (hex).
constexpr Arg kHourArg{kHour, 0, 0, false};
constexpr Arg kMinuteArg{kMinuteOrSecond, 1, 0, false};
constexpr Arg kSecondArg{kMinuteOrSecond, 2, 0, false};

// Delay-time byte: power-off code bits 0-2, power-on code bits 3-5, delay-off
// enable bit 6, delay-on enable bit 7. The setting takes each enable after its
// code; the query returns both codes first.
constexpr QuerySpec GetDelayTimeOption{kGetDelayTimeOption, 0, {}, 4, {Bits(0, 3), Bits(3, 3), Bit(6), Bit(7)}};
// For example power-off code 3, delay-off enable 1, power-on code 2 and delay-on enable 0 pack as
// 0x03 + 0x40 + 0x10, which is 0x53.
constexpr SettingSpec SetDelayTimeOption{kSetDelayTimeOption, 1, {}, 4,
    {{{0, 7}, 0, 0, false}, Flag(6), {{0, 7}, 0, 3, false}, Flag(7)}};

constexpr QuerySpec GetStartupShutdownOption{kGetStartupShutdownOption, 0, {}, 1, {Byte(0)}};
constexpr SettingSpec SetStartupShutdownOption{kSetStartupShutdownOption, 1, {}, 1, {WholeByte(0, 3)}};
constexpr QuerySpec GetAlarmTimer{kGetAlarmTimer, 0, {}, 3, {Byte(0), Byte(1), Byte(2)}};
constexpr SettingSpec SetAlarmTimer{kSetAlarmTimer, 3, {}, 3, {kHourArg, kMinuteArg, kSecondArg}};
constexpr SettingSpec SetRTCTimer{kSetRTCTimer, 3, {}, 3, {kHourArg, kMinuteArg, kSecondArg}};
constexpr QuerySpec GetRTCStatus{kGetRTCStatus, 0, {}, 1, {Byte(0)}};
constexpr SettingSpec SetRTCControl{kSetRTCControl, 1, {}, 1, {WholeByte(0, 1)}};
constexpr SettingSpec SetLoadDefault{kSetLoadDefault, 0, {}, 0, {}};
// The single data byte is the constant 1, whereas SetLoadDefault sends no data at all.
constexpr SettingSpec SetFlashUpdate{kSetFlashUpdate, 1, {1}, 0, {}};
}  // namespace row

extern "C" {
int GetDelayTimeOption(int* nPowerOff, int* nPowerOn, int* nDelayOffEnable, int* nDelayOnEnable) {
  // To write queried values back through SetDelayTimeOption, swap the middle two: here the
  // power-on code comes second, there it comes third.
  return Query(row::GetDelayTimeOption, {}, {nPowerOff, nPowerOn, nDelayOffEnable, nDelayOnEnable});
}
int SetDelayTimeOption(int nPowerOff, int nDelayOffEnable, int nPowerOn, int nDelayOnEnable) {
  return Set(row::SetDelayTimeOption, {nPowerOff, nDelayOffEnable, nPowerOn, nDelayOnEnable});
}
int GetStartupShutdownOption(int* nStartupShutdownOption) {
  return Query(row::GetStartupShutdownOption, {}, {nStartupShutdownOption});
}
int SetStartupShutdownOption(int nStartupShutdownOption) {
  return Set(row::SetStartupShutdownOption, {nStartupShutdownOption});
}
int GetAlarmTimer(int* nHour, int* nMin, int* nSec) { return Query(row::GetAlarmTimer, {}, {nHour, nMin, nSec}); }
int SetAlarmTimer(int nHour, int nMin, int nSec) { return Set(row::SetAlarmTimer, {nHour, nMin, nSec}); }
int SetRTCTimer(int nHour, int nMin, int nSec) { return Set(row::SetRTCTimer, {nHour, nMin, nSec}); }
int GetRTCStatus(int* nRTCStatus) { return Query(row::GetRTCStatus, {}, {nRTCStatus}); }
int SetRTCControl(int nRTCStatus) { return Set(row::SetRTCControl, {nRTCStatus}); }
int SetLoadDefault(void) { return Set(row::SetLoadDefault, {}); }
int SetFlashUpdate(void) { return Set(row::SetFlashUpdate, {}); }
}
