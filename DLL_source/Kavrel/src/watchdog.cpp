// SPDX-License-Identifier: MIT
// Main board (GetWatchdogConfig, SetWatchdogControl, SetWatchdogTimer): the
// controller's watchdog. Address 28 answers with the enable flag (bit 7) and
// the time-out; the two are written separately, the time-out through
// address 29.
#include "routes.h"
#include "transaction.h"

using namespace kavrel;

namespace {

constexpr Row kGetWatchdogConfig = Read(kMainboard, 0x1C).Reply(2).Decode(Bit(7), Byte(1));
constexpr Row kSetWatchdogControl = Write(kMainboard, 0x1C).Args(Flag(7));
constexpr Row kSetWatchdogTimer = Write(kMainboard, 0x1D).Args(WholeByte(3, 255));

constexpr const Row* kRows[] = {&kGetWatchdogConfig, &kSetWatchdogControl, &kSetWatchdogTimer};

}  // namespace

const RowList kavrel::kWatchdogRows = ListOf(kRows);

extern "C" {
int GetWatchdogConfig(int* nWDT_Enable, int* nTimeout) {
  return Query(kGetWatchdogConfig, {}, {nWDT_Enable, nTimeout});
}
int SetWatchdogControl(int nWDT_Enable) { return Set(kSetWatchdogControl, {nWDT_Enable}); }
int SetWatchdogTimer(int nTimeout) { return Set(kSetWatchdogTimer, {nTimeout}); }
}
