// SPDX-License-Identifier: MIT
// The PoE power-sourcing controller (GetPSEFWVersion ... SetPortPowerControl):
// firmware, temperature, consumption, port power and link status of its four
// ports.
#include "routes.h"
#include "transaction.h"

using namespace kavrel;

namespace {

constexpr Range kPort{1, 4};
constexpr uint8_t kPortCount = 4;

constexpr Row kGetPSEFWVersion = Read(kPse, 0x04).Reply(1).Decode(Byte(0));
constexpr Row kGetPSETemperature = Read(kPse, 0x05).Reply(1).Decode(SignedByte(0));
constexpr Row kGetTotalConsumption = Read(kPse, 0x06).Reply(1).Decode(Byte(0));
constexpr Row kGetPOEStatus = Read(kPse, 0x08).Reply(1).Decode(Byte(0));
constexpr Row kGetPortPowerConsumption = Read(kPse, 0x0C).Args(WholeByte(kPort)).Reply(1).Decode(Byte(0));
constexpr Row kGetAllPortLinkStatus = Read(kPse, 0x10).Reply(kPortCount).Decode(Byte(0), Byte(1), Byte(2), Byte(3));
constexpr Row kSetPortPowerControl = Write(kPse, 0x08).Args(WholeByte(kPort, 0), WholeByte(0, 1, 1));

constexpr const Row* kRows[] = {
    &kGetPSEFWVersion, &kGetPSETemperature, &kGetTotalConsumption, &kGetPOEStatus, &kGetPortPowerConsumption, &kGetAllPortLinkStatus, &kSetPortPowerControl,
};

}  // namespace

const RowList kavrel::kPoeRows = ListOf(kRows);

extern "C" {
int GetPSEFWVersion(int* nPSEFWVersion) { return Query(kGetPSEFWVersion, {}, {nPSEFWVersion}); }
int GetPSETemperature(int* nPSETemperature) { return Query(kGetPSETemperature, {}, {nPSETemperature}); }
int GetTotalConsumption(int* nTotalConsumption) {
  return Query(kGetTotalConsumption, {}, {nTotalConsumption});
}
int GetPOEStatus(unsigned char* byStatus) { return Query(kGetPOEStatus, {}, {byStatus}); }
int GetPortPowerConsumption(int nPort, int* nConsumption) {
  return Query(kGetPortPowerConsumption, {nPort}, {nConsumption});
}
int GetAllPortLinkStatus(unsigned char* Status) {
  return Query(kGetAllPortLinkStatus, {}, {Out(Status, kPortCount)});
}
int SetPortPowerControl(int nPort, int nPower) { return Set(kSetPortPowerControl, {nPort, nPower}); }
}
