// SPDX-License-Identifier: MIT
// Main board (GetMDOStatus, SetMDOControl, GetMDIStatus): the four
// general-purpose outputs and the four general-purpose inputs.
#include "routes.h"
#include "transaction.h"
#include "digital_io_rows.h"

using namespace kavrel;
using namespace kavrel::rows::digital_io;

namespace {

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
