// SPDX-License-Identifier: MIT
// Main board: radios, USB switches, SIM selection, LEDs, Wake on LAN,
// external 12 V and the Mini PCIe slot modes. Each query and its setting share
// the bit layout of the group's state byte.
#include "routes.h"
#include "transaction.h"
#include "peripheral_switches_rows.h"

using namespace kavrel;
using namespace kavrel::rows::peripheral_switches;

namespace {

// Exposes the switch groups as pairs of plain C calls: the query passes its row and the caller's
// pointers to Query, the setting passes its row and the values to Set, and either returns the
// resulting code unchanged. Nothing is checked or converted in these wrappers. The lists carry no
// names, so position alone ties a value to its field in the row. As the parameters of a call share
// one type, the compiler does not notice two that are swapped.
constexpr const Row* kRows[] = {
    &kGetWWANStatus, &kSetWWANControl, &kGetWiFiStatus, &kSetWiFiControl, &kGetBTStatus, &kSetBTControl, &kGetGPSStatus, &kSetGPSControl, &kGetUSBStatus, &kSetUSBControl, &kGetSIMCardStatus, &kSetSIMCardSelect, &kGetProgramLEDStatus, &kSetProgramLEDControl, &kGetWakeOnLanStatus, &kSetWakeOnLanControl, &kGetExternal12VStatus, &kSetExternal12VControl, &kGetPCIE_SATA_Mode, &kSetPCIE_SATA_Mode,
};

}  // namespace

const RowList kavrel::kPeripheralSwitchRows = ListOf(kRows);

extern "C" {
int GetWWANStatus(int* nWWAN_Enable1, int* nWWAN_Wakeup_Enable1, int* nWWAN_Enable2, int* nWWAN_Enable3,
                  int* nWWAN_Enable4) {
  // The wake-up flag of the first module stands second, between the enables of modules one and
  // two. SetWWANControl uses the same order, and both must change together.
  return Query(kGetWWANStatus, {},
               {nWWAN_Enable1, nWWAN_Wakeup_Enable1, nWWAN_Enable2, nWWAN_Enable3, nWWAN_Enable4});
}
int SetWWANControl(int nWWAN_Enable1, int nWWAN_Wakeup_Enable1, int nWWAN_Enable2, int nWWAN_Enable3,
                   int nWWAN_Enable4) {
  return Set(kSetWWANControl, {nWWAN_Enable1, nWWAN_Wakeup_Enable1, nWWAN_Enable2, nWWAN_Enable3, nWWAN_Enable4});
}
int GetWiFiStatus(int* nWiFi_En1, int* nWiFi_Pw1) { return Query(kGetWiFiStatus, {}, {nWiFi_En1, nWiFi_Pw1}); }
int SetWiFiControl(int nWiFi_En1, int nWiFi_Pw1) { return Set(kSetWiFiControl, {nWiFi_En1, nWiFi_Pw1}); }
int GetBTStatus(int* nBTStatus) { return Query(kGetBTStatus, {}, {nBTStatus}); }
int SetBTControl(int nBTStatus) { return Set(kSetBTControl, {nBTStatus}); }
int GetGPSStatus(int* nGPSStatus) { return Query(kGetGPSStatus, {}, {nGPSStatus}); }
int SetGPSControl(int nGPSStatus) { return Set(kSetGPSControl, {nGPSStatus}); }
int GetUSBStatus(int* nUSB1, int* nUSB2, int* nUSB3, int* nUSB4) {
  return Query(kGetUSBStatus, {}, {nUSB1, nUSB2, nUSB3, nUSB4});
}
int SetUSBControl(int nUSB1, int nUSB2, int nUSB3, int nUSB4) {
  // All four values go out in one command, so a caller changing one port must also supply the
  // other three, for example as read by GetUSBStatus.
  return Set(kSetUSBControl, {nUSB1, nUSB2, nUSB3, nUSB4});
}
// The module number is an argument of the query, not a result, so it goes in the first list and
// only nSIM is filled in.
int GetSIMCardStatus(int nModule, int* nSIM) { return Query(kGetSIMCardStatus, {nModule}, {nSIM}); }
// Here both numbers are inputs and share one list, with the module first.
int SetSIMCardSelect(int nModule, int nSIM) { return Set(kSetSIMCardSelect, {nModule, nSIM}); }
int GetProgramLEDStatus(int* pnLED1, int* pnLED2, int* pnLED3, int* pnLED4) {
  return Query(kGetProgramLEDStatus, {}, {pnLED1, pnLED2, pnLED3, pnLED4});
}
int SetProgramLEDControl(int nLED1, int nLED2, int nLED3, int nLED4) {
  return Set(kSetProgramLEDControl, {nLED1, nLED2, nLED3, nLED4});
}
int GetWakeOnLanStatus(int* nWakeOnLanStatus) { return Query(kGetWakeOnLanStatus, {}, {nWakeOnLanStatus}); }
int SetWakeOnLanControl(int nWakeOnLanStatus) { return Set(kSetWakeOnLanControl, {nWakeOnLanStatus}); }
int GetExternal12VStatus(int* nExternal12VStatus) {
  return Query(kGetExternal12VStatus, {}, {nExternal12VStatus});
}
int SetExternal12VControl(int nExternal12VStatus) { return Set(kSetExternal12VControl, {nExternal12VStatus}); }
int GetPCIE_SATA_Mode(int* nPCIE5_CN3, int* nPCIE4_CN4) {
  return Query(kGetPCIE_SATA_Mode, {}, {nPCIE5_CN3, nPCIE4_CN4});
}
// Takes the values in the order GetPCIE_SATA_Mode returns them.
int SetPCIE_SATA_Mode(int nPCIE5_CN3, int nPCIE4_CN4) { return Set(kSetPCIE_SATA_Mode, {nPCIE5_CN3, nPCIE4_CN4}); }
}
