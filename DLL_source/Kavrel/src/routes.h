// Every request kind the library sends, with the reply it expects. The row index
// is the request's response slot; the receiver routes a reply to the row with
// the same device, command and address.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Kavrel.h"

namespace kavrel {

enum class ReplyKind : uint8_t {
  kRead,         // data length must equal replyLen
  kWrite,        // one acknowledgement byte
  kRegisters,    // G-sensor read: one leading byte, then any number of register bytes
  kPassThrough,  // battery module reply carrying an inner frame
};

struct Route {
  uint8_t device;
  uint8_t command;
  uint8_t address;
  ReplyKind kind;
  uint8_t replyLen;
};

// Slot ids, in the order of kRoutes.
enum SlotId : uint8_t {
  // Main board reads
  kGetMCUVersion, kGetHWVersion, kGetDTPVersion, kGetBLVersion, kGetIgnitionStatus,
  kGetSupplyVoltage, kGetPowerType, kGetDelayTimeOption, kGetStartupShutdownOption,
  kGetAlarmTimer, kGetWWANStatus, kGetWiFiStatus, kGetBTStatus, kGetGPSStatus, kGetUSBStatus,
  kGetRTCStatus, kGetWatchdogConfig, kGetMDOStatus, kGetMDIStatus, kGetGsensorData,
  kGetInputFrequency, kGetSIMCardStatus, kGetProgramLEDStatus, kGetWakeOnLanStatus,
  kGetExternal12VStatus, kGetPCIE_SATA_Mode,
  // Main board writes
  kSetLoadDefault, kSetRTCTimer, kSetDelayTimeOption, kSetStartupShutdownOption,
  kSetAlarmTimer, kSetWWANControl, kSetWiFiControl, kSetBTControl, kSetGPSControl,
  kSetUSBControl, kSetRTCControl, kSetWatchdogControl, kSetWatchdogTimer, kSetFlashUpdate,
  kSetMDOControl, kSetGsensorData, kSetSIMCardSelect, kSetProgramLEDControl,
  kSetWakeOnLanControl, kSetExternal12VControl, kSetPCIE_SATA_Mode,
  // PoE controller
  kGetPSEFWVersion, kGetPSETemperature, kGetTotalConsumption, kGetPOEStatus,
  kGetPortPowerConsumption, kGetAllPortLinkStatus, kSetPortPowerControl,
  // Battery module, shared by every battery command
  kPassThrough,
  kSlotCount
};

constexpr uint8_t kMainboard = DEVICE_MAINBOARD;
constexpr uint8_t kPse = DEVICE_PSE;
constexpr uint8_t kRead = COMMAND_READ;
constexpr uint8_t kWrite = COMMAND_WRITE;

constexpr Route kRoutes[kSlotCount] = {
    {kMainboard, kRead, 1, ReplyKind::kRead, 1},    // GetMCUVersion
    {kMainboard, kRead, 2, ReplyKind::kRead, 1},    // GetHWVersion
    {kMainboard, kRead, 3, ReplyKind::kRead, 1},    // GetDTPVersion
    {kMainboard, kRead, 4, ReplyKind::kRead, 1},    // GetBLVersion
    {kMainboard, kRead, 10, ReplyKind::kRead, 1},   // GetIgnitionStatus
    {kMainboard, kRead, 11, ReplyKind::kRead, 2},   // GetSupplyVoltage
    {kMainboard, kRead, 16, ReplyKind::kRead, 1},   // GetPowerType
    {kMainboard, kRead, 17, ReplyKind::kRead, 1},   // GetDelayTimeOption
    {kMainboard, kRead, 18, ReplyKind::kRead, 1},   // GetStartupShutdownOption
    {kMainboard, kRead, 19, ReplyKind::kRead, 3},   // GetAlarmTimer
    {kMainboard, kRead, 21, ReplyKind::kRead, 1},   // GetWWANStatus
    {kMainboard, kRead, 22, ReplyKind::kRead, 1},   // GetWiFiStatus
    {kMainboard, kRead, 23, ReplyKind::kRead, 1},   // GetBTStatus
    {kMainboard, kRead, 24, ReplyKind::kRead, 1},   // GetGPSStatus
    {kMainboard, kRead, 25, ReplyKind::kRead, 1},   // GetUSBStatus
    {kMainboard, kRead, 27, ReplyKind::kRead, 1},   // GetRTCStatus
    {kMainboard, kRead, 28, ReplyKind::kRead, 2},   // GetWatchdogConfig
    {kMainboard, kRead, 33, ReplyKind::kRead, 1},   // GetMDOStatus
    {kMainboard, kRead, 34, ReplyKind::kRead, 1},   // GetMDIStatus
    {kMainboard, kRead, 35, ReplyKind::kRegisters, 2},  // GetGsensorData
    {kMainboard, kRead, 36, ReplyKind::kRead, 2},   // GetInputFrequency
    {kMainboard, kRead, 45, ReplyKind::kRead, 1},   // GetSIMCardStatus
    {kMainboard, kRead, 51, ReplyKind::kRead, 1},   // GetProgramLEDStatus
    {kMainboard, kRead, 54, ReplyKind::kRead, 1},   // GetWakeOnLanStatus
    {kMainboard, kRead, 55, ReplyKind::kRead, 1},   // GetExternal12VStatus
    {kMainboard, kRead, 64, ReplyKind::kRead, 1},   // GetPCIE_SATA_Mode
    {kMainboard, kWrite, 8, ReplyKind::kWrite, 1},  // SetLoadDefault
    {kMainboard, kWrite, 9, ReplyKind::kWrite, 1},  // SetRTCTimer
    {kMainboard, kWrite, 17, ReplyKind::kWrite, 1}, // SetDelayTimeOption
    {kMainboard, kWrite, 18, ReplyKind::kWrite, 1}, // SetStartupShutdownOption
    {kMainboard, kWrite, 19, ReplyKind::kWrite, 1}, // SetAlarmTimer
    {kMainboard, kWrite, 21, ReplyKind::kWrite, 1}, // SetWWANControl
    {kMainboard, kWrite, 22, ReplyKind::kWrite, 1}, // SetWiFiControl
    {kMainboard, kWrite, 23, ReplyKind::kWrite, 1}, // SetBTControl
    {kMainboard, kWrite, 24, ReplyKind::kWrite, 1}, // SetGPSControl
    {kMainboard, kWrite, 25, ReplyKind::kWrite, 1}, // SetUSBControl
    {kMainboard, kWrite, 27, ReplyKind::kWrite, 1}, // SetRTCControl
    {kMainboard, kWrite, 28, ReplyKind::kWrite, 1}, // SetWatchdogControl
    {kMainboard, kWrite, 29, ReplyKind::kWrite, 1}, // SetWatchdogTimer
    {kMainboard, kWrite, 32, ReplyKind::kWrite, 1}, // SetFlashUpdate
    {kMainboard, kWrite, 33, ReplyKind::kWrite, 1}, // SetMDOControl
    {kMainboard, kWrite, 35, ReplyKind::kWrite, 1}, // SetGsensorData
    {kMainboard, kWrite, 45, ReplyKind::kWrite, 1}, // SetSIMCardSelect
    {kMainboard, kWrite, 51, ReplyKind::kWrite, 1}, // SetProgramLEDControl
    {kMainboard, kWrite, 54, ReplyKind::kWrite, 1}, // SetWakeOnLanControl
    {kMainboard, kWrite, 55, ReplyKind::kWrite, 1}, // SetExternal12VControl
    {kMainboard, kWrite, 64, ReplyKind::kWrite, 1}, // SetPCIE_SATA_Mode
    {kPse, kRead, 4, ReplyKind::kRead, 1},          // GetPSEFWVersion
    {kPse, kRead, 5, ReplyKind::kRead, 1},          // GetPSETemperature
    {kPse, kRead, 6, ReplyKind::kRead, 1},          // GetTotalConsumption
    {kPse, kRead, 8, ReplyKind::kRead, 1},          // GetPOEStatus
    {kPse, kRead, 12, ReplyKind::kRead, 1},         // GetPortPowerConsumption
    {kPse, kRead, 16, ReplyKind::kRead, 4},         // GetAllPortLinkStatus
    {kPse, kWrite, 8, ReplyKind::kWrite, 1},        // SetPortPowerControl
    {DEVICE_PASSTHROUGH, COMMAND_PASSTHROUGH, 1, ReplyKind::kPassThrough, 0},  // battery module
};

}  // namespace kavrel
