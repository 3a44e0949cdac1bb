// Main board: radios, USB switches, SIM selection, LEDs, Wake on LAN,
// external 12 V and the Mini PCIe slot modes. Each query and its setting share
// the bit layout of the group's state byte.
#include "transaction.h"

using namespace kavrel;

namespace row {
// State queries and settings for the board's switchable parts, each a row handed to Query or Set.
// Where a group packs several switches into one byte, the position of an entry in the row ties a
// caller's parameter to its bit, so the row and the export's argument list must keep the same
// order. The query and the setting of a group have to change together, or a value written would be
// read back under another name.
constexpr QuerySpec GetWWANStatus{kGetWWANStatus, 0, {}, 5, {Bit(1), Bit(0), Bit(3), Bit(5), Bit(7)}};
// The bits don't follow the parameter order: the first enable is bit 1 and its wake-up flag bit 0.
// Turning on only the first and second enables sets bits 1 and 3, which is 0x0A.
constexpr SettingSpec SetWWANControl{kSetWWANControl, 1, {}, 5, {Flag(1), Flag(0), Flag(3), Flag(5), Flag(7)}};
constexpr QuerySpec GetWiFiStatus{kGetWiFiStatus, 0, {}, 2, {Bit(0), Bit(3)}};
// The two flags sit at bits 0 and 3, so 1 and 1 send 0x09.
constexpr SettingSpec SetWiFiControl{kSetWiFiControl, 1, {}, 2, {Flag(0), Flag(3)}};
constexpr QuerySpec GetBTStatus{kGetBTStatus, 0, {}, 1, {Bit(0)}};
constexpr SettingSpec SetBTControl{kSetBTControl, 1, {}, 1, {Flag(0)}};
// The whole byte is returned, not just bit 0 as in GetBTStatus, so a reply other than 0 or 1
// reaches the caller unchanged.
constexpr QuerySpec GetGPSStatus{kGetGPSStatus, 0, {}, 1, {Byte(0)}};
constexpr SettingSpec SetGPSControl{kSetGPSControl, 1, {}, 1, {WholeByte(0, 1)}};
constexpr QuerySpec GetUSBStatus{kGetUSBStatus, 0, {}, 4, {Bit(0), Bit(1), Bit(2), Bit(3)}};
constexpr SettingSpec SetUSBControl{kSetUSBControl, 1, {}, 4, {Flag(0), Flag(1), Flag(2), Flag(3)}};
// On the wire a set bit 0 means SIM card 1; callers see 0 for card 1, 1 for card 2.
constexpr Range kModule{0, 3};
// The module number is sent as the request's argument, and the reply bit is flipped: a set bit 0
// gives the caller 0.
constexpr QuerySpec GetSIMCardStatus{kGetSIMCardStatus, 1, {kModule}, 1, {InvertedBit(0)}};
// The module goes into byte 0 and the flipped card choice into byte 1. Module 2 with nSIM 0 sends
// 02 01, and with nSIM 1 sends 02 00.
constexpr SettingSpec SetSIMCardSelect{kSetSIMCardSelect, 2, {}, 2, {{kModule, 0, 0, false}, {{0, 1}, 1, 0, true}}};
constexpr QuerySpec GetProgramLEDStatus{kGetProgramLEDStatus, 0, {}, 4, {Bit(0), Bit(1), Bit(2), Bit(3)}};
constexpr SettingSpec SetProgramLEDControl{kSetProgramLEDControl, 1, {}, 4, {Flag(0), Flag(1), Flag(2), Flag(3)}};
constexpr QuerySpec GetWakeOnLanStatus{kGetWakeOnLanStatus, 0, {}, 1, {Byte(0)}};
constexpr SettingSpec SetWakeOnLanControl{kSetWakeOnLanControl, 1, {}, 1, {WholeByte(0, 1)}};
constexpr QuerySpec GetExternal12VStatus{kGetExternal12VStatus, 0, {}, 1, {Byte(0)}};
constexpr SettingSpec SetExternal12VControl{kSetExternal12VControl, 1, {}, 1, {WholeByte(0, 1)}};
constexpr QuerySpec GetPCIE_SATA_Mode{kGetPCIE_SATA_Mode, 0, {}, 2, {Bit(0), Bit(1)}};
constexpr SettingSpec SetPCIE_SATA_Mode{kSetPCIE_SATA_Mode, 1, {}, 2, {Flag(0), Flag(1)}};
}  // namespace row

extern "C" {
int GetWWANStatus(int* nWWAN_Enable1, int* nWWAN_Wakeup_Enable1, int* nWWAN_Enable2, int* nWWAN_Enable3,
                  int* nWWAN_Enable4) {
  return Query(row::GetWWANStatus, {},
               {nWWAN_Enable1, nWWAN_Wakeup_Enable1, nWWAN_Enable2, nWWAN_Enable3, nWWAN_Enable4});
}
int SetWWANControl(int nWWAN_Enable1, int nWWAN_Wakeup_Enable1, int nWWAN_Enable2, int nWWAN_Enable3,
                   int nWWAN_Enable4) {
  // The request carries a state for every switch in the group, so a caller who wants to change
  // just one must pass the present values of the others.
  return Set(row::SetWWANControl, {nWWAN_Enable1, nWWAN_Wakeup_Enable1, nWWAN_Enable2, nWWAN_Enable3, nWWAN_Enable4});
}
int GetWiFiStatus(int* nWiFi_En1, int* nWiFi_Pw1) { return Query(row::GetWiFiStatus, {}, {nWiFi_En1, nWiFi_Pw1}); }
int SetWiFiControl(int nWiFi_En1, int nWiFi_Pw1) { return Set(row::SetWiFiControl, {nWiFi_En1, nWiFi_Pw1}); }
int GetBTStatus(int* nBTStatus) { return Query(row::GetBTStatus, {}, {nBTStatus}); }
int SetBTControl(int nBTStatus) { return Set(row::SetBTControl, {nBTStatus}); }
int GetGPSStatus(int* nGPSStatus) { return Query(row::GetGPSStatus, {}, {nGPSStatus}); }
int SetGPSControl(int nGPSStatus) { return Set(row::SetGPSControl, {nGPSStatus}); }
int GetUSBStatus(int* nUSB1, int* nUSB2, int* nUSB3, int* nUSB4) {
  return Query(row::GetUSBStatus, {}, {nUSB1, nUSB2, nUSB3, nUSB4});
}
int SetUSBControl(int nUSB1, int nUSB2, int nUSB3, int nUSB4) {
  return Set(row::SetUSBControl, {nUSB1, nUSB2, nUSB3, nUSB4});
}
// The first list holds what is sent, the second where the decoded value goes.
int GetSIMCardStatus(int nModule, int* nSIM) { return Query(row::GetSIMCardStatus, {nModule}, {nSIM}); }
int SetSIMCardSelect(int nModule, int nSIM) { return Set(row::SetSIMCardSelect, {nModule, nSIM}); }
int GetProgramLEDStatus(int* pnLED1, int* pnLED2, int* pnLED3, int* pnLED4) {
  return Query(row::GetProgramLEDStatus, {}, {pnLED1, pnLED2, pnLED3, pnLED4});
}
int SetProgramLEDControl(int nLED1, int nLED2, int nLED3, int nLED4) {
  return Set(row::SetProgramLEDControl, {nLED1, nLED2, nLED3, nLED4});
}
int GetWakeOnLanStatus(int* nWakeOnLanStatus) { return Query(row::GetWakeOnLanStatus, {}, {nWakeOnLanStatus}); }
int SetWakeOnLanControl(int nWakeOnLanStatus) { return Set(row::SetWakeOnLanControl, {nWakeOnLanStatus}); }
int GetExternal12VStatus(int* nExternal12VStatus) {
  return Query(row::GetExternal12VStatus, {}, {nExternal12VStatus});
}
int SetExternal12VControl(int nExternal12VStatus) { return Set(row::SetExternal12VControl, {nExternal12VStatus}); }
int GetPCIE_SATA_Mode(int* nPCIE5_CN3, int* nPCIE4_CN4) {
  // The first output receives bit 0 and the second bit 1, the same order SetPCIE_SATA_Mode uses.
  return Query(row::GetPCIE_SATA_Mode, {}, {nPCIE5_CN3, nPCIE4_CN4});
}
int SetPCIE_SATA_Mode(int nPCIE5_CN3, int nPCIE4_CN4) { return Set(row::SetPCIE_SATA_Mode, {nPCIE5_CN3, nPCIE4_CN4}); }
}
