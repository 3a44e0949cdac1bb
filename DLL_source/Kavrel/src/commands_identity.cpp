// Main board: firmware and board identity, ignition, supply voltage, power
// type, input frequency.
#include "transaction.h"

using namespace kavrel;

namespace row {
// Read-only queries to the main board, each a row paired with a one-line export. No row takes a
// request argument and each decodes one value, so Query gets an empty argument list and a single
// output pointer, and its result code goes back to the caller unchanged. Supply voltage and input
// frequency are two-byte words; the other values are single bytes.
constexpr QuerySpec GetMCUVersion{kGetMCUVersion, 0, {}, 1, {Byte(0)}};
constexpr QuerySpec GetHWVersion{kGetHWVersion, 0, {}, 1, {Byte(0)}};
constexpr QuerySpec GetDTPVersion{kGetDTPVersion, 0, {}, 1, {Byte(0)}};
constexpr QuerySpec GetBLVersion{kGetBLVersion, 0, {}, 1, {Byte(0)}};
constexpr QuerySpec GetIgnitionStatus{kGetIgnitionStatus, 0, {}, 1, {Byte(0)}};
// The controller counts in 0.1 V steps; callers get millivolts.
constexpr QuerySpec GetSupplyVoltage{kGetSupplyVoltage, 0, {}, 1, {Word(0, 100)}};
constexpr QuerySpec GetPowerType{kGetPowerType, 0, {}, 1, {Byte(0)}};
// No scale is applied: reply bytes 3C 00 (hex) give 60, just as the controller counted.
constexpr QuerySpec GetInputFrequency{kGetInputFrequency, 0, {}, 1, {Word(0)}};
}  // namespace row

extern "C" {
int GetMCUVersion(int* nMCUVersion) { return Query(row::GetMCUVersion, {}, {nMCUVersion}); }
int GetHWVersion(int* nHWVersion) { return Query(row::GetHWVersion, {}, {nHWVersion}); }
int GetDTPVersion(int* nDTPVersion) { return Query(row::GetDTPVersion, {}, {nDTPVersion}); }
int GetBLVersion(int* nBLVersion) { return Query(row::GetBLVersion, {}, {nBLVersion}); }
int GetIgnitionStatus(int* nIgnitionStatus) { return Query(row::GetIgnitionStatus, {}, {nIgnitionStatus}); }
int GetSupplyVoltage(int* nSupplyVoltage) { return Query(row::GetSupplyVoltage, {}, {nSupplyVoltage}); }
int GetPowerType(int* nPowerType) { return Query(row::GetPowerType, {}, {nPowerType}); }
int GetInputFrequency(int* nInputFrequency) { return Query(row::GetInputFrequency, {}, {nInputFrequency}); }
}
