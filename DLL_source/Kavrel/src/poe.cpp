// SPDX-License-Identifier: MIT
// The PoE power-sourcing controller (GetPSEFWVersion ... SetPortPowerControl):
// firmware, temperature, consumption, port power and link status of its four
// ports.
#include "routes.h"
#include "transaction.h"
#include "poe_rows.h"

using namespace kavrel;
using namespace kavrel::rows::poe;

namespace {

// The order here fixes the order of the PoE routes, and so their response slots; a row left out
// has no route, and SlotOf then gives kMaxRoutes.
constexpr const Row* kRows[] = {
    &kGetPSEFWVersion, &kGetPSETemperature, &kGetTotalConsumption, &kGetPOEStatus, &kGetPortPowerConsumption, &kGetAllPortLinkStatus, &kSetPortPowerControl,
};

}  // namespace

const RowList kavrel::kPoeRows = ListOf(kRows);

extern "C" {
int GetPSEFWVersion(int* nPSEFWVersion) { return Query(kGetPSEFWVersion, {}, {nPSEFWVersion}); }
// The row decodes the reply byte as signed, so 0xF6 gives -10, not 246.
int GetPSETemperature(int* nPSETemperature) { return Query(kGetPSETemperature, {}, {nPSETemperature}); }
int GetTotalConsumption(int* nTotalConsumption) {
  return Query(kGetTotalConsumption, {}, {nTotalConsumption});
}
int GetPOEStatus(unsigned char* byStatus) { return Query(kGetPOEStatus, {}, {byStatus}); }
int GetPortPowerConsumption(int nPort, int* nConsumption) {
  return Query(kGetPortPowerConsumption, {nPort}, {nConsumption});
}
int GetAllPortLinkStatus(unsigned char* Status) {
  // Status needs room for four bytes, one for each reply byte the row decodes.
  return Query(kGetAllPortLinkStatus, {}, {Out(Status, kPortCount)});
}
// Ports count from 1: SetPortPowerControl(3, 1) puts 3 in data byte 0 and 1 in byte 1.
int SetPortPowerControl(int nPort, int nPower) { return Set(kSetPortPowerControl, {nPort, nPower}); }
}
