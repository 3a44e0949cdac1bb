// SPDX-License-Identifier: MIT
// Main board (GetMCUVersion ... GetInputFrequency): the controller's firmware
// and board versions, ignition, supply voltage, power type, input frequency.
#include "routes.h"
#include "transaction.h"
#include "mainboard_versions_and_power_input_rows.h"

using namespace kavrel;
using namespace kavrel::rows::mainboard_versions_and_power_input;

namespace {

// Answers main board queries that take no arguments: each export hands Query its row, an empty
// argument list and the caller's pointer for the one result, and returns Query's code unchanged.
// The rows define command, reply size and decoding, so a change of format belongs there. A new
// query also needs its row in kRows, or the published list lacks it.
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
// The row multiplies the word by 100, so a count of 120 is decoded as 12000.
int GetSupplyVoltage(int* nSupplyVoltage) { return Query(kGetSupplyVoltage, {}, {nSupplyVoltage}); }
int GetPowerType(int* nPowerType) { return Query(kGetPowerType, {}, {nPowerType}); }
int GetInputFrequency(int* nInputFrequency) { return Query(kGetInputFrequency, {}, {nInputFrequency}); }
}
