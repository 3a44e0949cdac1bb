// SPDX-License-Identifier: MIT
// The command rows of peripheral_switches.cpp, for the library's exports and for the
// catalogue's line routes.
#pragma once

#include "command_row.h"

namespace kavrel::rows::peripheral_switches {

// Pairs a read row with a write row under one command number for each setting, so a change to one
// side usually needs the same change to the other. Outside the SIM pair, the bit-packed rows list
// the same positions in the same order in Decode and Args, which lets values that were read be
// passed back unchanged. The SIM pair also takes a module argument in both directions, bounded by
// the range declared here. The rows are compile-time constants and send nothing themselves.
inline constexpr Range kModule{0, 3};

// Results follow the listed order, not the bit order: a reply of 0x09 has bits 0 and 3 set and
// decodes to 0, 1, 1, 0, 0.
inline constexpr Row kGetWWANStatus = Read(kMainboard, 0x15).Reply(1).Decode(Bit(1), Bit(0), Bit(3), Bit(5), Bit(7));
inline constexpr Row kSetWWANControl = Write(kMainboard, 0x15).Args(Flag(1), Flag(0), Flag(3), Flag(5), Flag(7));
inline constexpr Row kGetWiFiStatus = Read(kMainboard, 0x16).Reply(1).Decode(Bit(0), Bit(3));
inline constexpr Row kSetWiFiControl = Write(kMainboard, 0x16).Args(Flag(0), Flag(3));
inline constexpr Row kGetBTStatus = Read(kMainboard, 0x17).Reply(1).Decode(Bit(0));
inline constexpr Row kSetBTControl = Write(kMainboard, 0x17).Args(Flag(0));
// The whole byte is handed back, not a single bit, while the matching write limits its argument
// with the bounds 0 and 1.
inline constexpr Row kGetGPSStatus = Read(kMainboard, 0x18).Reply(1).Decode(Byte(0));
inline constexpr Row kSetGPSControl = Write(kMainboard, 0x18).Args(WholeByte(0, 1));
inline constexpr Row kGetUSBStatus = Read(kMainboard, 0x19).Reply(1).Decode(Bit(0), Bit(1), Bit(2), Bit(3));
inline constexpr Row kSetUSBControl = Write(kMainboard, 0x19).Args(Flag(0), Flag(1), Flag(2), Flag(3));
// On the wire a set bit 0 means SIM card 1; callers see 0 for card 1, 1 for card 2.
inline constexpr Row kGetSIMCardStatus = Read(kMainboard, 0x2D).Args(WholeByte(kModule)).Reply(1).Decode(InvertedBit(0));
inline constexpr Row kSetSIMCardSelect = Write(kMainboard, 0x2D).Args(WholeByte(kModule), InvertedFlag(1));
inline constexpr Row kGetProgramLEDStatus = Read(kMainboard, 0x33).Reply(1).Decode(Bit(0), Bit(1), Bit(2), Bit(3));
inline constexpr Row kSetProgramLEDControl = Write(kMainboard, 0x33).Args(Flag(0), Flag(1), Flag(2), Flag(3));
inline constexpr Row kGetWakeOnLanStatus = Read(kMainboard, 0x36).Reply(1).Decode(Byte(0));
inline constexpr Row kSetWakeOnLanControl = Write(kMainboard, 0x36).Args(WholeByte(0, 1));
inline constexpr Row kGetExternal12VStatus = Read(kMainboard, 0x37).Reply(1).Decode(Byte(0));
inline constexpr Row kSetExternal12VControl = Write(kMainboard, 0x37).Args(WholeByte(0, 1));
inline constexpr Row kGetPCIE_SATA_Mode = Read(kMainboard, 0x40).Reply(1).Decode(Bit(0), Bit(1));
inline constexpr Row kSetPCIE_SATA_Mode = Write(kMainboard, 0x40).Args(Flag(0), Flag(1));

}  // namespace kavrel::rows::peripheral_switches
