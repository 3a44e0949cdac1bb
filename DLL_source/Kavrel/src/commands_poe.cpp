// The PoE power-sourcing controller: firmware, temperature, consumption, port
// power and link status of its four ports.
#include "transaction.h"

using namespace kavrel;

namespace row {
// Queries to the PoE controller, plus one setting that switches a port's power, each a row handed
// to Query or Set. Callers number the ports from 1 to 4 and that number goes into the request as
// it is, with no shift to zero.
constexpr Range kPort{1, 4};
constexpr QuerySpec GetPSEFWVersion{kGetPSEFWVersion, 0, {}, 1, {Byte(0)}};
constexpr QuerySpec GetPSETemperature{kGetPSETemperature, 0, {}, 1, {SignedByte(0)}};
constexpr QuerySpec GetTotalConsumption{kGetTotalConsumption, 0, {}, 1, {Byte(0)}};
constexpr QuerySpec GetPOEStatus{kGetPOEStatus, 0, {}, 1, {Byte(0)}};
constexpr QuerySpec GetPortPowerConsumption{kGetPortPowerConsumption, 1, {kPort}, 1, {Byte(0)}};
constexpr QuerySpec GetAllPortLinkStatus{kGetAllPortLinkStatus, 0, {}, 4, {Byte(0), Byte(1), Byte(2), Byte(3)}};
// The port fills data byte 0 and the power state byte 1, so port 3 with power 1 sends 03 01.
constexpr SettingSpec SetPortPowerControl{kSetPortPowerControl, 2, {}, 2, {WholeByte(1, 4, 0), WholeByte(0, 1, 1)}};
constexpr uint8_t kPortCount = 4;
}  // namespace row

extern "C" {
int GetPSEFWVersion(int* nPSEFWVersion) { return Query(row::GetPSEFWVersion, {}, {nPSEFWVersion}); }
int GetPSETemperature(int* nPSETemperature) { return Query(row::GetPSETemperature, {}, {nPSETemperature}); }
int GetTotalConsumption(int* nTotalConsumption) {
  return Query(row::GetTotalConsumption, {}, {nTotalConsumption});
}
int GetPOEStatus(unsigned char* byStatus) { return Query(row::GetPOEStatus, {}, {byStatus}); }
int GetPortPowerConsumption(int nPort, int* nConsumption) {
  return Query(row::GetPortPowerConsumption, {nPort}, {nConsumption});
}
int GetAllPortLinkStatus(unsigned char* Status) {
  // Status must have room for four bytes, one for each port; the count passed here matches the
  // row's four fields.
  return Query(row::GetAllPortLinkStatus, {}, {Out(Status, row::kPortCount)});
}
int SetPortPowerControl(int nPort, int nPower) { return Set(row::SetPortPowerControl, {nPort, nPower}); }
}
