// SPDX-License-Identifier: MIT
// Main board (GetWatchdogConfig, SetWatchdogControl, SetWatchdogTimer): the
// controller's watchdog. Address 28 answers with the enable flag (bit 7) and
// the time-out; the two are written separately, the time-out through
// address 29.
#include "routes.h"
#include "transaction.h"
#include "watchdog_rows.h"

using namespace kavrel;
using namespace kavrel::rows::watchdog;

namespace {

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
