// SPDX-License-Identifier: MIT
// The external battery module (ExBat_): its controller (inner device 0) and its
// smart battery (inner device 10), each export one row over the pass-through
// exchange.
#include "transaction.h"

using namespace kavrel;

namespace {

// The module counts its supply voltage and thresholds in 10 mV steps.
constexpr Row kGetMCUVersion = Read(kBatteryController, 0x01).Reply(1).Decode(Byte(0));
constexpr Row kGetHWVersion = Read(kBatteryController, 0x02).Reply(1).Decode(Byte(0));
constexpr Row kGetDTPVersion = Read(kBatteryController, 0x03).Reply(1).Decode(Byte(0));
constexpr Row kGetBLVersion = Read(kBatteryController, 0x04).Reply(1).Decode(Byte(0));
constexpr Row kGetIgnitionStatus = Read(kBatteryController, 0x0A).Reply(1).Decode(Byte(0));
constexpr Row kGetSupplyVoltage = Read(kBatteryController, 0x0B).Reply(2).Decode(Word(0, 10));
constexpr Row kGetPowerType = Read(kBatteryController, 0x10).Reply(1).Decode(Byte(0));
constexpr Row kGetPowerRange = Read(kBatteryController, 0x12).Reply(1).Decode(Byte(0));
constexpr Row kGetMDOStatus = Read(kBatteryController, 0x21).Reply(1).Decode(Bit(0), Bit(1));
constexpr Row kSetFlashUpdate = Write(kBatteryController, 0x20).Data(1);
constexpr Row kSetMDOControl = Write(kBatteryController, 0x21).Args(Flag(0), Flag(1));
constexpr Row kGetBackupBatteryStatus = Read(kSmartBattery, 0x01).Reply(1).Decode(Byte(0));
constexpr Row kGetSmartBatteryVoltage = Read(kSmartBattery, 0x02).Reply(2).Decode(Word(0));
constexpr Row kGetSmartBatteryTemperature = Read(kSmartBattery, 0x03).Reply(1).Decode(SignedByte(0));
constexpr Row kGetSmartBatteryStatus = Read(kSmartBattery, 0x04).Reply(2).Decode(Word(0));
constexpr Row kGetSmartBatteryCapacity = Read(kSmartBattery, 0x05).Reply(1).Decode(Byte(0));
constexpr Row kGetSmartBatteryCurrent = Read(kSmartBattery, 0x06).Reply(2).Decode(SignedWord(0));
constexpr Row kGetThresholdSetting = Read(kSmartBattery, 0x0A).Reply(4).Decode(Word(0, 10), Word(2, 10));
constexpr Row kGetDelayTimeStatus = Read(kSmartBattery, 0x0B).Reply(1).Decode(Byte(0));
constexpr Row kGetDelayTimeNow = Read(kSmartBattery, 0x0C).Reply(2).Decode(SignedWord(0));
constexpr Row kSetDelayTimeControl = Write(kSmartBattery, 0x0B).Args(WholeByte(0, 5));

}  // namespace

extern "C" {
int ExBat_GetMCUVersion(int* nMCUVersion) { return Query(kGetMCUVersion, {}, {nMCUVersion}); }
int ExBat_GetHWVersion(int* nHWVersion) { return Query(kGetHWVersion, {}, {nHWVersion}); }
int ExBat_GetDTPVersion(int* nDTPVersion) { return Query(kGetDTPVersion, {}, {nDTPVersion}); }
int ExBat_GetBLVersion(int* nBLVersion) { return Query(kGetBLVersion, {}, {nBLVersion}); }
int ExBat_GetIgnitionStatus(int* nIgnitionStatus) { return Query(kGetIgnitionStatus, {}, {nIgnitionStatus}); }
int ExBat_GetSupplyVoltage(int* nSupplyVoltage) { return Query(kGetSupplyVoltage, {}, {nSupplyVoltage}); }
int ExBat_GetPowerType(int* nPowerType) { return Query(kGetPowerType, {}, {nPowerType}); }
int ExBat_GetPowerRange(int* nPowerRange) { return Query(kGetPowerRange, {}, {nPowerRange}); }
int ExBat_GetMDOStatus(int* nMDO1, int* nMDO2) { return Query(kGetMDOStatus, {}, {nMDO1, nMDO2}); }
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
int ExBat_GetSmartBatteryCurrent(int* nBatteryCurrent) {
  return Query(kGetSmartBatteryCurrent, {}, {nBatteryCurrent});
}
int ExBat_GetThresholdSetting(int* nThreshold1, int* nThreshold2) {
  return Query(kGetThresholdSetting, {}, {nThreshold1, nThreshold2});
}
int ExBat_GetDelayTimeStatus(int* nDelayIndex) { return Query(kGetDelayTimeStatus, {}, {nDelayIndex}); }
int ExBat_GetDelayTimeNow(int* nDelayTime) { return Query(kGetDelayTimeNow, {}, {nDelayTime}); }
int ExBat_SetDelayTimeControl(int nDelayIndex) { return Set(kSetDelayTimeControl, {nDelayIndex}); }
}
