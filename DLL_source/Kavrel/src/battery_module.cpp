// SPDX-License-Identifier: MIT
// The external battery module (ExBat_): its controller (inner device 0) and its
// smart battery (inner device 10), each export one row over the pass-through
// exchange.
#include "battery_module_rows.h"
#include "routes.h"
#include "transaction.h"

using namespace kavrel;
using namespace kavrel::rows::battery_module;

namespace {
// Each export below names its row directly and hands it to Query or Set with its values or
// out-pointers, so the order of this table does not decide which request an export sends. The
// table only gathers the same rows for the list defined after it, and a new export needs its row
// added here as well.
constexpr const Row* kRows[] = {
    &kGetMCUVersion,          &kGetHWVersion,           &kGetDTPVersion,
    &kGetBLVersion,           &kGetIgnitionStatus,      &kGetSupplyVoltage,
    &kGetPowerType,           &kGetPowerRange,          &kGetMDOStatus,
    &kSetFlashUpdate,         &kSetMDOControl,          &kGetBackupBatteryStatus,
    &kGetSmartBatteryVoltage, &kGetSmartBatteryTemperature, &kGetSmartBatteryStatus,
    &kGetSmartBatteryCapacity, &kGetSmartBatteryCurrent, &kGetThresholdSetting,
    &kGetDelayTimeStatus,     &kGetDelayTimeNow,        &kSetDelayTimeControl,
};
}  // namespace

// The qualified name defines the list already declared in namespace kavrel; kRows itself is
// invisible outside this source.
const RowList kavrel::kBatteryModuleRows = ListOf(kRows);

extern "C" {
// The first list holds values to send, empty for a plain query, and the second the out-pointers.
// The inner reply must be six bytes longer than the row's data: for two data bytes, eight pass and
// nine end in RESULT_FAILED.
int ExBat_GetMCUVersion(int* nMCUVersion) { return Query(kGetMCUVersion, {}, {nMCUVersion}); }
int ExBat_GetHWVersion(int* nHWVersion) { return Query(kGetHWVersion, {}, {nHWVersion}); }
int ExBat_GetDTPVersion(int* nDTPVersion) { return Query(kGetDTPVersion, {}, {nDTPVersion}); }
int ExBat_GetBLVersion(int* nBLVersion) { return Query(kGetBLVersion, {}, {nBLVersion}); }
int ExBat_GetIgnitionStatus(int* nIgnitionStatus) { return Query(kGetIgnitionStatus, {}, {nIgnitionStatus}); }
int ExBat_GetSupplyVoltage(int* nSupplyVoltage) { return Query(kGetSupplyVoltage, {}, {nSupplyVoltage}); }
int ExBat_GetPowerType(int* nPowerType) { return Query(kGetPowerType, {}, {nPowerType}); }
int ExBat_GetPowerRange(int* nPowerRange) { return Query(kGetPowerRange, {}, {nPowerRange}); }
int ExBat_GetMDOStatus(int* nMDO1, int* nMDO2) { return Query(kGetMDOStatus, {}, {nMDO1, nMDO2}); }
// The acknowledgement byte becomes the result, so a refusal (0) looks the same as RESULT_FAILED
// for a reply of the wrong length.
int ExBat_SetFlashUpdate(void) { return Set(kSetFlashUpdate, {}); }
int ExBat_SetMDOControl(int nMDO1, int nMDO2) { return Set(kSetMDOControl, {nMDO1, nMDO2}); }
int ExBat_GetBackupBatteryStatus(int* nBatteryStatus) {
  return Query(kGetBackupBatteryStatus, {}, {nBatteryStatus});
}
int ExBat_GetSmartBatteryVoltage(int* nBatteryVoltage) {
  return Query(kGetSmartBatteryVoltage, {}, {nBatteryVoltage});
}
int ExBat_GetSmartBatteryTemperature(int* nBatteryTemperature) {
  return Query(kGetSmartBatteryTemperature, {}, {nBatteryTemperature});
}
int ExBat_GetSmartBatteryStatus(int* nSmartBatteryStatus) {
  return Query(kGetSmartBatteryStatus, {}, {nSmartBatteryStatus});
}
int ExBat_GetSmartBatteryCapacity(int* nBatteryCapacity) {
  return Query(kGetSmartBatteryCapacity, {}, {nBatteryCapacity});
}
// Negative readings are valid, so only the return value tells failure.
int ExBat_GetSmartBatteryCurrent(int* nBatteryCurrent) {
  return Query(kGetSmartBatteryCurrent, {}, {nBatteryCurrent});
}
int ExBat_GetThresholdSetting(int* nThreshold1, int* nThreshold2) {
  return Query(kGetThresholdSetting, {}, {nThreshold1, nThreshold2});
}
int ExBat_GetDelayTimeStatus(int* nDelayIndex) { return Query(kGetDelayTimeStatus, {}, {nDelayIndex}); }
int ExBat_GetDelayTimeNow(int* nDelayTime) { return Query(kGetDelayTimeNow, {}, {nDelayTime}); }
// With the link open, 6 gives RESULT_OUT_OF_RANGE and nothing is sent.
int ExBat_SetDelayTimeControl(int nDelayIndex) { return Set(kSetDelayTimeControl, {nDelayIndex}); }
}
