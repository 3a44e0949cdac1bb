// SPDX-License-Identifier: MIT
// Main board: delay timers, low-voltage protection, RTC wake-up, defaults, flash.
#include "routes.h"
#include "transaction.h"

using namespace kavrel;

namespace {

constexpr Range kHour{0, 23};
constexpr Range kMinuteOrSecond{0, 59};
constexpr Range kDelayCode{0, 7};

// Delay-time byte: power-off code bits 0-2, power-on code bits 3-5, delay-off
// enable bit 6, delay-on enable bit 7. The setting takes each enable after its
// code; the query returns both codes first.
constexpr Row kGetDelayTimeOption = Read(kMainboard, 0x11).Reply(1).Decode(Bits(0, 3), Bits(3, 3), Bit(6), Bit(7));
constexpr Row kSetDelayTimeOption =
    Write(kMainboard, 0x11).Args(Code(kDelayCode, 0), Flag(6), Code(kDelayCode, 3), Flag(7));
constexpr Row kGetStartupShutdownOption = Read(kMainboard, 0x12).Reply(1).Decode(Byte(0));
constexpr Row kSetStartupShutdownOption = Write(kMainboard, 0x12).Args(WholeByte(0, 3));
constexpr Row kGetAlarmTimer = Read(kMainboard, 0x13).Reply(3).Decode(Byte(0), Byte(1), Byte(2));
constexpr Row kSetAlarmTimer =
    Write(kMainboard, 0x13).Args(WholeByte(kHour, 0), WholeByte(kMinuteOrSecond, 1), WholeByte(kMinuteOrSecond, 2));
constexpr Row kSetRTCTimer =
    Write(kMainboard, 0x09).Args(WholeByte(kHour, 0), WholeByte(kMinuteOrSecond, 1), WholeByte(kMinuteOrSecond, 2));
constexpr Row kGetRTCStatus = Read(kMainboard, 0x1B).Reply(1).Decode(Byte(0));
constexpr Row kSetRTCControl = Write(kMainboard, 0x1B).Args(WholeByte(0, 1));
constexpr Row kSetLoadDefault = Write(kMainboard, 0x08);
constexpr Row kSetFlashUpdate = Write(kMainboard, 0x20).Data(1);

constexpr const Row* kRows[] = {
    &kGetDelayTimeOption, &kSetDelayTimeOption, &kGetStartupShutdownOption, &kSetStartupShutdownOption, &kGetAlarmTimer, &kSetAlarmTimer, &kSetRTCTimer, &kGetRTCStatus, &kSetRTCControl, &kSetLoadDefault, &kSetFlashUpdate,
};

}  // namespace

const RowList kavrel::kPowerManagementRows = ListOf(kRows);

extern "C" {
int GetDelayTimeOption(int* nPowerOff, int* nPowerOn, int* nDelayOffEnable, int* nDelayOnEnable) {
  return Query(kGetDelayTimeOption, {}, {nPowerOff, nPowerOn, nDelayOffEnable, nDelayOnEnable});
}
int SetDelayTimeOption(int nPowerOff, int nDelayOffEnable, int nPowerOn, int nDelayOnEnable) {
  return Set(kSetDelayTimeOption, {nPowerOff, nDelayOffEnable, nPowerOn, nDelayOnEnable});
}
int GetStartupShutdownOption(int* nStartupShutdownOption) {
  return Query(kGetStartupShutdownOption, {}, {nStartupShutdownOption});
}
int SetStartupShutdownOption(int nStartupShutdownOption) {
  return Set(kSetStartupShutdownOption, {nStartupShutdownOption});
}
int GetAlarmTimer(int* nHour, int* nMin, int* nSec) { return Query(kGetAlarmTimer, {}, {nHour, nMin, nSec}); }
int SetAlarmTimer(int nHour, int nMin, int nSec) { return Set(kSetAlarmTimer, {nHour, nMin, nSec}); }
int SetRTCTimer(int nHour, int nMin, int nSec) { return Set(kSetRTCTimer, {nHour, nMin, nSec}); }
int GetRTCStatus(int* nRTCStatus) { return Query(kGetRTCStatus, {}, {nRTCStatus}); }
int SetRTCControl(int nRTCStatus) { return Set(kSetRTCControl, {nRTCStatus}); }
int SetLoadDefault(void) { return Set(kSetLoadDefault, {}); }
int SetFlashUpdate(void) { return Set(kSetFlashUpdate, {}); }
}
