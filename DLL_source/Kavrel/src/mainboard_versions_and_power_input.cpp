// SPDX-License-Identifier: MIT
// Main board (GetMCUVersion ... GetInputFrequency): the controller's firmware
// and board versions, ignition, supply voltage, power type, input frequency.
#include "routes.h"
#include "transaction.h"

using namespace kavrel;

namespace {

constexpr Row kGetMCUVersion = Read(kMainboard, 0x01).Reply(1).Decode(Byte(0));
constexpr Row kGetHWVersion = Read(kMainboard, 0x02).Reply(1).Decode(Byte(0));
constexpr Row kGetDTPVersion = Read(kMainboard, 0x03).Reply(1).Decode(Byte(0));
constexpr Row kGetBLVersion = Read(kMainboard, 0x04).Reply(1).Decode(Byte(0));
constexpr Row kGetIgnitionStatus = Read(kMainboard, 0x0A).Reply(1).Decode(Byte(0));
// The controller counts in 0.1 V steps; callers get millivolts.
constexpr Row kGetSupplyVoltage = Read(kMainboard, 0x0B).Reply(2).Decode(Word(0, 100));
constexpr Row kGetPowerType = Read(kMainboard, 0x10).Reply(1).Decode(Byte(0));
constexpr Row kGetInputFrequency = Read(kMainboard, 0x24).Reply(2).Decode(Word(0));

constexpr const Row* kRows[] = {
    &kGetMCUVersion, &kGetHWVersion, &kGetDTPVersion, &kGetBLVersion, &kGetIgnitionStatus, &kGetSupplyVoltage, &kGetPowerType, &kGetInputFrequency,
};

}  // namespace

const RowList kavrel::kMainboardVersionsAndPowerInputRows = ListOf(kRows);

extern "C" {
int GetMCUVersion(int* nMCUVersion) { return Query(kGetMCUVersion, {}, {nMCUVersion}); }
int GetHWVersion(int* nHWVersion) { return Query(kGetHWVersion, {}, {nHWVersion}); }
int GetDTPVersion(int* nDTPVersion) { return Query(kGetDTPVersion, {}, {nDTPVersion}); }
int GetBLVersion(int* nBLVersion) { return Query(kGetBLVersion, {}, {nBLVersion}); }
int GetIgnitionStatus(int* nIgnitionStatus) { return Query(kGetIgnitionStatus, {}, {nIgnitionStatus}); }
int GetSupplyVoltage(int* nSupplyVoltage) { return Query(kGetSupplyVoltage, {}, {nSupplyVoltage}); }
int GetPowerType(int* nPowerType) { return Query(kGetPowerType, {}, {nPowerType}); }
int GetInputFrequency(int* nInputFrequency) { return Query(kGetInputFrequency, {}, {nInputFrequency}); }
}
