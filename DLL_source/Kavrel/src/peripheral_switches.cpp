// SPDX-License-Identifier: MIT
// Main board: radios, USB switches, SIM selection, LEDs, Wake on LAN,
// external 12 V and the Mini PCIe slot modes. Each query and its setting share
// the bit layout of the group's state byte.
#include "routes.h"
#include "transaction.h"

using namespace kavrel;

namespace {

constexpr Range kModule{0, 3};

constexpr Row kGetWWANStatus = Read(kMainboard, 0x15).Reply(1).Decode(Bit(1), Bit(0), Bit(3), Bit(5), Bit(7));
constexpr Row kSetWWANControl = Write(kMainboard, 0x15).Args(Flag(1), Flag(0), Flag(3), Flag(5), Flag(7));
constexpr Row kGetWiFiStatus = Read(kMainboard, 0x16).Reply(1).Decode(Bit(0), Bit(3));
constexpr Row kSetWiFiControl = Write(kMainboard, 0x16).Args(Flag(0), Flag(3));
constexpr Row kGetBTStatus = Read(kMainboard, 0x17).Reply(1).Decode(Bit(0));
constexpr Row kSetBTControl = Write(kMainboard, 0x17).Args(Flag(0));
constexpr Row kGetGPSStatus = Read(kMainboard, 0x18).Reply(1).Decode(Byte(0));
constexpr Row kSetGPSControl = Write(kMainboard, 0x18).Args(WholeByte(0, 1));
constexpr Row kGetUSBStatus = Read(kMainboard, 0x19).Reply(1).Decode(Bit(0), Bit(1), Bit(2), Bit(3));
constexpr Row kSetUSBControl = Write(kMainboard, 0x19).Args(Flag(0), Flag(1), Flag(2), Flag(3));
// On the wire a set bit 0 means SIM card 1; callers see 0 for card 1, 1 for card 2.
constexpr Row kGetSIMCardStatus = Read(kMainboard, 0x2D).Args(WholeByte(kModule)).Reply(1).Decode(InvertedBit(0));
constexpr Row kSetSIMCardSelect = Write(kMainboard, 0x2D).Args(WholeByte(kModule), InvertedFlag(1));
constexpr Row kGetProgramLEDStatus = Read(kMainboard, 0x33).Reply(1).Decode(Bit(0), Bit(1), Bit(2), Bit(3));
constexpr Row kSetProgramLEDControl = Write(kMainboard, 0x33).Args(Flag(0), Flag(1), Flag(2), Flag(3));
constexpr Row kGetWakeOnLanStatus = Read(kMainboard, 0x36).Reply(1).Decode(Byte(0));
constexpr Row kSetWakeOnLanControl = Write(kMainboard, 0x36).Args(WholeByte(0, 1));
constexpr Row kGetExternal12VStatus = Read(kMainboard, 0x37).Reply(1).Decode(Byte(0));
constexpr Row kSetExternal12VControl = Write(kMainboard, 0x37).Args(WholeByte(0, 1));
constexpr Row kGetPCIE_SATA_Mode = Read(kMainboard, 0x40).Reply(1).Decode(Bit(0), Bit(1));
constexpr Row kSetPCIE_SATA_Mode = Write(kMainboard, 0x40).Args(Flag(0), Flag(1));

constexpr const Row* kRows[] = {
    &kGetWWANStatus, &kSetWWANControl, &kGetWiFiStatus, &kSetWiFiControl, &kGetBTStatus, &kSetBTControl, &kGetGPSStatus, &kSetGPSControl, &kGetUSBStatus, &kSetUSBControl, &kGetSIMCardStatus, &kSetSIMCardSelect, &kGetProgramLEDStatus, &kSetProgramLEDControl, &kGetWakeOnLanStatus, &kSetWakeOnLanControl, &kGetExternal12VStatus, &kSetExternal12VControl, &kGetPCIE_SATA_Mode, &kSetPCIE_SATA_Mode,
};

}  // namespace

const RowList kavrel::kPeripheralSwitchRows = ListOf(kRows);

extern "C" {
int GetWWANStatus(int* nWWAN_Enable1, int* nWWAN_Wakeup_Enable1, int* nWWAN_Enable2, int* nWWAN_Enable3,
                  int* nWWAN_Enable4) {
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
  return Set(kSetUSBControl, {nUSB1, nUSB2, nUSB3, nUSB4});
}
int GetSIMCardStatus(int nModule, int* nSIM) { return Query(kGetSIMCardStatus, {nModule}, {nSIM}); }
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
int SetPCIE_SATA_Mode(int nPCIE5_CN3, int nPCIE4_CN4) { return Set(kSetPCIE_SATA_Mode, {nPCIE5_CN3, nPCIE4_CN4}); }
}
