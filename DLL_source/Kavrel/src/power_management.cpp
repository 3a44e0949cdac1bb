// SPDX-License-Identifier: MIT
// Main board: delay timers, low-voltage protection, RTC wake-up, defaults, flash.
#include "routes.h"
#include "transaction.h"
#include "power_management_rows.h"

using namespace kavrel;
using namespace kavrel::rows::power_management;

namespace {

constexpr const Row* kRows[] = {
    &kGetDelayTimeOption, &kSetDelayTimeOption, &kGetStartupShutdownOption, &kSetStartupShutdownOption, &kGetAlarmTimer, &kSetAlarmTimer, &kSetRTCTimer, &kGetRTCStatus, &kSetRTCControl, &kSetLoadDefault, &kSetFlashUpdate,
};

}  // namespace

// The extern declaration in routes.h gives this const external linkage; without it the name would
// be local to this file and BuildRoutes could not link to it.
const RowList kavrel::kPowerManagementRows = ListOf(kRows);

extern "C" {
int GetDelayTimeOption(int* nPowerOff, int* nPowerOn, int* nDelayOffEnable, int* nDelayOnEnable) {
  // All four values come from one reply byte: 0x53 gives nPowerOff 3 (bits 0-2), nPowerOn 2 (bits
  // 3-5), nDelayOffEnable 1 (bit 6) and nDelayOnEnable 0 (bit 7).
  return Query(kGetDelayTimeOption, {}, {nPowerOff, nPowerOn, nDelayOffEnable, nDelayOnEnable});
}
int SetDelayTimeOption(int nPowerOff, int nDelayOffEnable, int nPowerOn, int nDelayOnEnable) {
  // The values must follow the order of the row's Args, which differs from the query's: 3, 1, 2, 0
  // packs to 3 + 64 + 16 = 0x53.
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
// The row declares one data byte though no argument fills it, unlike SetLoadDefault, whose row
// declares none.
int SetFlashUpdate(void) { return Set(kSetFlashUpdate, {}); }
}
