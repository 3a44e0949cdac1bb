// Main board: general-purpose outputs and inputs, and the watchdog.
#include "transaction.h"

using namespace kavrel;

namespace row {
constexpr QuerySpec GetMDOStatus{kGetMDOStatus, 0, {}, 4, {Bit(0), Bit(1), Bit(2), Bit(3)}};
constexpr SettingSpec SetMDOControl{kSetMDOControl, 1, {}, 4, {Flag(0), Flag(1), Flag(2), Flag(3)}};
constexpr QuerySpec GetMDIStatus{kGetMDIStatus, 0, {}, 4, {Bit(0), Bit(1), Bit(2), Bit(3)}};
// Address 28 answers with the enable flag (bit 7) and the time-out; the two are
// written separately, the time-out through address 29.
constexpr QuerySpec GetWatchdogConfig{kGetWatchdogConfig, 0, {}, 2, {Bit(7), Byte(1)}};
constexpr SettingSpec SetWatchdogControl{kSetWatchdogControl, 1, {}, 1, {Flag(7)}};
constexpr SettingSpec SetWatchdogTimer{kSetWatchdogTimer, 1, {}, 1, {WholeByte(3, 255)}};
}  // namespace row

extern "C" {
int GetMDOStatus(int* nMDO1, int* nMDO2, int* nMDO3, int* nMDO4) {
  return Query(row::GetMDOStatus, {}, {nMDO1, nMDO2, nMDO3, nMDO4});
}
int SetMDOControl(int nMDO1, int nMDO2, int nMDO3, int nMDO4) {
  return Set(row::SetMDOControl, {nMDO1, nMDO2, nMDO3, nMDO4});
}
int GetMDIStatus(int* nMDI1, int* nMDI2, int* nMDI3, int* nMDI4) {
  return Query(row::GetMDIStatus, {}, {nMDI1, nMDI2, nMDI3, nMDI4});
}
int GetWatchdogConfig(int* nWDT_Enable, int* nTimeout) {
  return Query(row::GetWatchdogConfig, {}, {nWDT_Enable, nTimeout});
}
int SetWatchdogControl(int nWDT_Enable) { return Set(row::SetWatchdogControl, {nWDT_Enable}); }
int SetWatchdogTimer(int nTimeout) { return Set(row::SetWatchdogTimer, {nTimeout}); }
}
