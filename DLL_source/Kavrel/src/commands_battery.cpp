// The external battery module: its controller (inner device 0) and its smart
// battery (inner device 10), each export one row over the exchange.
#include <cstring>

#include "battery_exchange.h"
#include "frame.h"
#include "link.h"
#include "transaction.h"

using namespace kavrel;

namespace {

// Queries and settings for the battery module share one path: an export hands its row to
// BatteryQuery or BatterySet, which takes the library lock, requires an open link and checks the
// caller's outputs or arguments before anything is sent. Exchange then builds the inner packet,
// wraps it, trades it for a reply and checks that reply. A query decodes the reply data into the
// caller's outputs, while a setting returns the acknowledgement byte. The first step that fails
// ends the call with its result code.
constexpr uint8_t kModule = DEVICE_MAINBOARD;
constexpr uint8_t kBattery = DEVICE_BATTERY;
constexpr size_t kReplyBuffer = 128;
constexpr int kFrameOverhead = 6;  // F1, device, command, address, checksum, F2
// The start marker, device, command and address come first; the checksum and end marker follow the
// data.
constexpr size_t kReplyData = 4;   // offset of the data in the inner reply frame

// Rows are filled by position, so the order of the members matters. The arrays set the limits of a
// row: one request data byte, two arguments and two decoded values. A row that needs more must
// enlarge them, and a larger base also needs a larger packet in Exchange.
struct BatterySpec {
  uint8_t device;
  uint8_t command;
  uint8_t address;
  uint8_t replyLen;
  uint8_t dataLen;
  uint8_t base[1];
  uint8_t argCount;
  Arg args[2];
  uint8_t fieldCount;
  Field fields[2];
};

// Covers the common read: no request data, no arguments and one decoded value. Rows that decode
// two values, such as GetMDOStatus, are written out in full.
constexpr BatterySpec Read(uint8_t device, uint8_t address, uint8_t replyLen, Field field) {
  return {device, COMMAND_READ, address, replyLen, 0, {}, 0, {}, 1, {field, {}}};
}

// A reply repeats the device, command and address of its request in bytes 1 to 3, after the start
// marker. Comparing them keeps an answer to another command from being decoded with this row's
// fields.
int CheckReplyHeader(const BatterySpec& spec, const uint8_t* reply) {
  if (reply[1] != spec.device || reply[2] != spec.command || reply[3] != spec.address) return RESULT_BAD_REPLY;
  return RESULT_OK;
}

// Builds the inner request, exchanges it and checks the reply's header and
// length; on RESULT_OK, reply + kReplyData holds spec.replyLen data bytes.
int Exchange(const BatterySpec& spec, std::initializer_list<int> args, uint8_t* reply) {
  // Room for the three header bytes, at most one data byte and the checksum.
  uint8_t packet[3 + 1 + 1] = {spec.device, spec.command, spec.address};
  // The data has to be in place before the checksum is taken, because the checksum covers it.
  PackArgs(spec.dataLen, spec.base, spec.args, args, packet + 3);
  const size_t packetLen = 3u + spec.dataLen;
  // The checksum goes directly after the last used byte: index 3 for a read without data, index 4
  // for a setting with one data byte.
  packet[packetLen] = Crc8(packet, packetLen);

  // Two bytes more than the packet, for the start and end markers.
  uint8_t frame[sizeof packet + 2];
  const size_t frameLen = WrapInnerFrame(frame, packet, packetLen + 1);
  // Carries the buffer's capacity into the exchange and the length of the received frame out of
  // it.
  int replyLen = static_cast<int>(kReplyBuffer);
  int result = ExchangeWithBattery(frame, frameLen, reply, &replyLen);
  // The header is compared before the length, so a reply to a different command gives
  // RESULT_BAD_REPLY, and a matching one of the wrong size gives RESULT_FAILED.
  if (result == RESULT_OK) result = CheckReplyHeader(spec, reply);
  // The length must match exactly: a row with two data bytes accepts only an 8-byte frame, an
  // acknowledgement only a 7-byte one.
  if (result == RESULT_OK && replyLen != kFrameOverhead + spec.replyLen) result = RESULT_FAILED;
  return result;
}

// Outputs are written only after the exchange and both reply checks succeed, so a failed exchange
// leaves the caller's values as they were.
int BatteryQuery(const BatterySpec& spec, std::initializer_list<Out> outs) {
  // Held until the function returns, so no other thread taking this lock can start an exchange
  // between this request and its reply.
  std::lock_guard<std::recursive_mutex> guard(LibraryLock());
  if (!link::IsOpen()) return RESULT_NOT_CONNECTED;
  int result = CheckOuts(outs);
  if (result != RESULT_OK) return result;
  uint8_t reply[kReplyBuffer] = {};
  result = Exchange(spec, {}, reply);
  if (result == RESULT_OK) WriteOuts(spec.fields, reply + kReplyData, outs);
  return result;
}

// Returns the module's acknowledgement byte.
int BatterySet(const BatterySpec& spec, std::initializer_list<int> args) {
  std::lock_guard<std::recursive_mutex> guard(LibraryLock());
  if (!link::IsOpen()) return RESULT_NOT_CONNECTED;
  // Arguments are checked after the link, so an out-of-range value on a closed link reports
  // RESULT_NOT_CONNECTED.
  int result = CheckArgs(spec.args, args);
  if (result != RESULT_OK) return result;
  uint8_t reply[kReplyBuffer] = {};
  result = Exchange(spec, args, reply);
  // Every setting row expects one reply byte, so the length check in Exchange guarantees that this
  // byte was received.
  return result == RESULT_OK ? reply[kReplyData] : result;
}

}  // namespace

namespace row {
constexpr BatterySpec GetMCUVersion = Read(kModule, 0x01, 1, Byte(0));
constexpr BatterySpec GetHWVersion = Read(kModule, 0x02, 1, Byte(0));
constexpr BatterySpec GetDTPVersion = Read(kModule, 0x03, 1, Byte(0));
constexpr BatterySpec GetBLVersion = Read(kModule, 0x04, 1, Byte(0));
constexpr BatterySpec GetIgnitionStatus = Read(kModule, 0x0A, 1, Byte(0));
// The module counts its supply voltage and thresholds in 10 mV steps.
constexpr BatterySpec GetSupplyVoltage = Read(kModule, 0x0B, 2, Word(0, 10));
constexpr BatterySpec GetPowerType = Read(kModule, 0x10, 1, Byte(0));
constexpr BatterySpec GetPowerRange = Read(kModule, 0x12, 1, Byte(0));
constexpr BatterySpec GetMDOStatus{kModule, COMMAND_READ, 0x21, 1, 0, {}, 0, {}, 2, {Bit(0), Bit(1)}};
constexpr BatterySpec SetFlashUpdate{kModule, COMMAND_WRITE, 0x20, 1, 1, {1}, 0, {}, 0, {}};
// One reply byte is expected and one data byte sent; the two flags fill its bits 0 and 1, so 0 and
// 1 send 0x02.
constexpr BatterySpec SetMDOControl{kModule, COMMAND_WRITE, 0x21, 1, 1, {}, 2, {Flag(0), Flag(1)}, 0, {}};
constexpr BatterySpec GetBackupBatteryStatus = Read(kBattery, 0x01, 1, Byte(0));
constexpr BatterySpec GetSmartBatteryVoltage = Read(kBattery, 0x02, 2, Word(0));
constexpr BatterySpec GetSmartBatteryTemperature = Read(kBattery, 0x03, 1, SignedByte(0));
constexpr BatterySpec GetSmartBatteryStatus = Read(kBattery, 0x04, 2, Word(0));
constexpr BatterySpec GetSmartBatteryCapacity = Read(kBattery, 0x05, 1, Byte(0));
constexpr BatterySpec GetSmartBatteryCurrent = Read(kBattery, 0x06, 2, SignedWord(0));
constexpr BatterySpec GetThresholdSetting{kBattery, COMMAND_READ, 0x0A, 4, 0, {}, 0, {}, 2, {Word(0, 10), Word(2, 10)}};
constexpr BatterySpec GetDelayTimeStatus = Read(kBattery, 0x0B, 1, Byte(0));
constexpr BatterySpec GetDelayTimeNow = Read(kBattery, 0x0C, 2, SignedWord(0));
constexpr BatterySpec SetDelayTimeControl{kBattery, COMMAND_WRITE, 0x0B, 1, 1, {}, 1, {WholeByte(0, 5)}, 0, {}};
}  // namespace row

extern "C" {
int ExBat_GetMCUVersion(int* nMCUVersion) { return BatteryQuery(row::GetMCUVersion, {nMCUVersion}); }
int ExBat_GetHWVersion(int* nHWVersion) { return BatteryQuery(row::GetHWVersion, {nHWVersion}); }
int ExBat_GetDTPVersion(int* nDTPVersion) { return BatteryQuery(row::GetDTPVersion, {nDTPVersion}); }
int ExBat_GetBLVersion(int* nBLVersion) { return BatteryQuery(row::GetBLVersion, {nBLVersion}); }
int ExBat_GetIgnitionStatus(int* nIgnitionStatus) { return BatteryQuery(row::GetIgnitionStatus, {nIgnitionStatus}); }
int ExBat_GetSupplyVoltage(int* nSupplyVoltage) { return BatteryQuery(row::GetSupplyVoltage, {nSupplyVoltage}); }
int ExBat_GetPowerType(int* nPowerType) { return BatteryQuery(row::GetPowerType, {nPowerType}); }
int ExBat_GetPowerRange(int* nPowerRange) { return BatteryQuery(row::GetPowerRange, {nPowerRange}); }
// The outputs must be listed in the order of the row's fields: bit 0 goes to nMDO1 and bit 1 to
// nMDO2.
int ExBat_GetMDOStatus(int* nMDO1, int* nMDO2) { return BatteryQuery(row::GetMDOStatus, {nMDO1, nMDO2}); }
int ExBat_SetFlashUpdate(void) { return BatterySet(row::SetFlashUpdate, {}); }
int ExBat_SetMDOControl(int nMDO1, int nMDO2) { return BatterySet(row::SetMDOControl, {nMDO1, nMDO2}); }
int ExBat_GetBackupBatteryStatus(int* nBatteryStatus) {
  return BatteryQuery(row::GetBackupBatteryStatus, {nBatteryStatus});
}
int ExBat_GetSmartBatteryVoltage(int* nBatteryVoltage) {
  return BatteryQuery(row::GetSmartBatteryVoltage, {nBatteryVoltage});
}
int ExBat_GetSmartBatteryTemperature(int* nBatteryTemperature) {
  return BatteryQuery(row::GetSmartBatteryTemperature, {nBatteryTemperature});
}
int ExBat_GetSmartBatteryStatus(int* nSmartBatteryStatus) {
  return BatteryQuery(row::GetSmartBatteryStatus, {nSmartBatteryStatus});
}
int ExBat_GetSmartBatteryCapacity(int* nBatteryCapacity) {
  return BatteryQuery(row::GetSmartBatteryCapacity, {nBatteryCapacity});
}
int ExBat_GetSmartBatteryCurrent(int* nBatteryCurrent) {
  return BatteryQuery(row::GetSmartBatteryCurrent, {nBatteryCurrent});
}
int ExBat_GetThresholdSetting(int* nThreshold1, int* nThreshold2) {
  return BatteryQuery(row::GetThresholdSetting, {nThreshold1, nThreshold2});
}
int ExBat_GetDelayTimeStatus(int* nDelayIndex) { return BatteryQuery(row::GetDelayTimeStatus, {nDelayIndex}); }
int ExBat_GetDelayTimeNow(int* nDelayTime) { return BatteryQuery(row::GetDelayTimeNow, {nDelayTime}); }
int ExBat_SetDelayTimeControl(int nDelayIndex) { return BatterySet(row::SetDelayTimeControl, {nDelayIndex}); }
}
