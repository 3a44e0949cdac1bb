// SPDX-License-Identifier: MIT
// Main board (GetMDOStatus, SetMDOControl, GetMDIStatus): the four
// general-purpose outputs and the four general-purpose inputs.
#include "routes.h"
#include "transaction.h"

using namespace kavrel;

namespace {

constexpr Row kGetMDOStatus = Read(kMainboard, 0x21).Reply(1).Decode(Bit(0), Bit(1), Bit(2), Bit(3));
constexpr Row kSetMDOControl = Write(kMainboard, 0x21).Args(Flag(0), Flag(1), Flag(2), Flag(3));
constexpr Row kGetMDIStatus = Read(kMainboard, 0x22).Reply(1).Decode(Bit(0), Bit(1), Bit(2), Bit(3));

constexpr const Row* kRows[] = {&kGetMDOStatus, &kSetMDOControl, &kGetMDIStatus};

}  // namespace

const RowList kavrel::kDigitalIoRows = ListOf(kRows);

extern "C" {
int GetMDOStatus(int* nMDO1, int* nMDO2, int* nMDO3, int* nMDO4) {
  return Query(kGetMDOStatus, {}, {nMDO1, nMDO2, nMDO3, nMDO4});
}
int SetMDOControl(int nMDO1, int nMDO2, int nMDO3, int nMDO4) {
  return Set(kSetMDOControl, {nMDO1, nMDO2, nMDO3, nMDO4});
}
int GetMDIStatus(int* nMDI1, int* nMDI2, int* nMDI3, int* nMDI4) {
  return Query(kGetMDIStatus, {}, {nMDI1, nMDI2, nMDI3, nMDI4});
}
}
