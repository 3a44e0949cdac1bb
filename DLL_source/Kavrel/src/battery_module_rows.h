// SPDX-License-Identifier: MIT
// The command rows of battery_module.cpp, for the library's exports and for the
// catalogue's line routes.
#pragma once

#include "command_row.h"

namespace kavrel::rows::battery_module {

// The module counts its supply voltage and thresholds in 10 mV steps.
inline constexpr Row kGetMCUVersion = Read(kBatteryController, 0x01).Reply(1).Decode(Byte(0));
inline constexpr Row kGetHWVersion = Read(kBatteryController, 0x02).Reply(1).Decode(Byte(0));
inline constexpr Row kGetDTPVersion = Read(kBatteryController, 0x03).Reply(1).Decode(Byte(0));
inline constexpr Row kGetBLVersion = Read(kBatteryController, 0x04).Reply(1).Decode(Byte(0));
inline constexpr Row kGetIgnitionStatus = Read(kBatteryController, 0x0A).Reply(1).Decode(Byte(0));
// Word takes the low byte first and multiplies by 10, so reply bytes B0 04 (hex) make 1200 counts
// and decode to 12000 mV. Reply has to come before Decode, which checks each slice against the
// reply length set so far.
inline constexpr Row kGetSupplyVoltage = Read(kBatteryController, 0x0B).Reply(2).Decode(Word(0, 10));
inline constexpr Row kGetPowerType = Read(kBatteryController, 0x10).Reply(1).Decode(Byte(0));
inline constexpr Row kGetPowerRange = Read(kBatteryController, 0x12).Reply(1).Decode(Byte(0));
// Both outputs share one reply byte: 0x02 decodes to 0 for the first value and 1 for the second.
inline constexpr Row kGetMDOStatus = Read(kBatteryController, 0x21).Reply(1).Decode(Bit(0), Bit(1));
// The data byte is fixed at 1, so the row takes no caller argument.
inline constexpr Row kSetFlashUpdate = Write(kBatteryController, 0x20).Data(1);
// Both flags land in data byte 0, so the request grows by one byte, not two; 1 and 1 send 0x03.
inline constexpr Row kSetMDOControl = Write(kBatteryController, 0x21).Args(Flag(0), Flag(1));
inline constexpr Row kGetBackupBatteryStatus = Read(kSmartBattery, 0x01).Reply(1).Decode(Byte(0));
inline constexpr Row kGetSmartBatteryVoltage = Read(kSmartBattery, 0x02).Reply(2).Decode(Word(0));
// Sign-extended from eight bits: 0xF6 decodes to -10, not 246.
inline constexpr Row kGetSmartBatteryTemperature = Read(kSmartBattery, 0x03).Reply(1).Decode(SignedByte(0));
inline constexpr Row kGetSmartBatteryStatus = Read(kSmartBattery, 0x04).Reply(2).Decode(Word(0));
inline constexpr Row kGetSmartBatteryCapacity = Read(kSmartBattery, 0x05).Reply(1).Decode(Byte(0));
inline constexpr Row kGetSmartBatteryCurrent = Read(kSmartBattery, 0x06).Reply(2).Decode(SignedWord(0));
// The second word starts at byte 2 and ends with the fourth reply byte, the last that Reply(4)
// allows.
inline constexpr Row kGetThresholdSetting = Read(kSmartBattery, 0x0A).Reply(4).Decode(Word(0, 10), Word(2, 10));
inline constexpr Row kGetDelayTimeStatus = Read(kSmartBattery, 0x0B).Reply(1).Decode(Byte(0));
inline constexpr Row kGetDelayTimeNow = Read(kSmartBattery, 0x0C).Reply(2).Decode(SignedWord(0));
inline constexpr Row kSetDelayTimeControl = Write(kSmartBattery, 0x0B).Args(WholeByte(0, 5));

}  // namespace kavrel::rows::battery_module
