// SPDX-License-Identifier: MIT
#include "protocol.h"

#include "Kavrel.h"
#include "catalogue.h"
#include "frame.h"
#include "reply_match.h"
#include "routes.h"

namespace kavreld {

namespace {

using kavrel::ReplyKind;
using kavrel::Route;

constexpr uint8_t kKeyAddress = 1;
constexpr uint8_t kAlarmAddress = 3;
// Pass-through request: 80 06 01, two length bytes, then the inner frame
// F1 device command address data checksum F2.
constexpr size_t kInnerStart = 5;
constexpr size_t kInnerCommand = kInnerStart + 2;
constexpr size_t kLengthField = 2;
constexpr size_t kInnerFrameOverhead = 6;  // F1, device, command, address, checksum, F2

bool IsPassThrough(uint8_t device, uint8_t command) {
  return device == DEVICE_PASSTHROUGH && command == COMMAND_PASSTHROUGH;
}

const Route* FindRoute(uint8_t device, uint8_t command, uint8_t address) {
  const int index = kavrel::FindRoute(device, command, address);
  return index < 0 ? nullptr : &kavrel::Routes().routes[index];
}

// The battery module's event inside a pass-through packet: d0, then its own
// frame F1 0A 04 01 v c F2. Never a reply, whatever its inner checksum.
bool IsBatteryEventShape(const kavrel::Packet& p) {
  const uint8_t* d = p.byData;
  return p.nDataLen == 8 && d[1] == kavrel::kFrameStart && d[2] == DEVICE_BATTERY && d[3] == COMMAND_NOTIFY &&
         d[4] == 1 && d[7] == kavrel::kFrameEnd;
}

// Pass-through reply data: one byte, then the module's own frame F1 device
// command address ...
bool HasInnerFrame(const kavrel::Packet& p) { return p.nDataLen >= 5 && p.byData[1] == kavrel::kFrameStart; }

// Only an inner read is a query; anything else that travels to the module
// (a write, its flash update, or bytes that are no inner frame at all) is
// treated as a setting.
bool IsBatteryQuery(const Received& r) {
  return r.length > kInnerCommand + 1 && r.bytes[kInnerStart] == kavrel::kFrameStart &&
         r.bytes[kInnerCommand] == COMMAND_READ;
}

bool IsQueryRoute(const Route& route) {
  return route.kind == ReplyKind::kValues || route.kind == ReplyKind::kRegisters;
}

const kavrel::Row* FindBatteryRead(uint8_t device, uint8_t address) {
  const kavrel::RowList& rows = kavrel::kBatteryModuleRows;
  for (size_t i = 0; i < rows.count; ++i) {
    const kavrel::Row& row = *rows.rows[i];
    if (row.command == COMMAND_READ && row.target.device == device && row.address == address) return &row;
  }
  return nullptr;
}

// The pass-through's data is the length field and one whole inner frame, a
// read of the module with exactly its data bytes.
bool HoldsOneBatteryRead(const kavrel::Packet& p) {
  const size_t length = static_cast<size_t>(p.nDataLen);
  if (length < kLengthField + kInnerFrameOverhead) return false;
  const uint8_t* frame = p.byData + kLengthField;
  const size_t frameLength = length - kLengthField;
  const kavrel::Row* row = FindBatteryRead(frame[1], frame[3]);
  if (row == nullptr || frame[2] != COMMAND_READ || frameLength != kInnerFrameOverhead + row->dataLen) return false;
  const size_t lengthField = p.byData[0] | p.byData[1] << 8;
  return frame[0] == kavrel::kFrameStart && frame[frameLength - 1] == kavrel::kFrameEnd &&
         lengthField == kavrel::EscapedLength(frame, frameLength) &&
         kavrel::Crc8(frame + 1, frameLength - 3) == frame[frameLength - 2];
}

}  // namespace

bool IsStrictQuery(const Received& r) {
  const kavrel::Packet& p = r.packet;
  const Route* route = FindRoute(p.byDevice, p.byCommand, p.byAddress);
  if (route == nullptr) return false;
  if (route->kind == ReplyKind::kPassThrough) return HoldsOneBatteryRead(p);
  return IsQueryRoute(*route) && p.nDataLen == route->requestLen;
}

Controller ControllerOf(const Bytes& request) {
  if (request.empty() || request[0] == DEVICE_MAINBOARD) return Controller::kMainBoard;
  return request[0] == DEVICE_PSE ? Controller::kPse : Controller::kBatteryModule;
}

Controller ControllerAnswering(const Bytes& request, const kavrel::Packet& reply) {
  const Controller asked = ControllerOf(request);
  if (asked == Controller::kBatteryModule && !HasInnerFrame(reply)) return Controller::kMainBoard;
  return asked;
}

RequestInfo ClassifyRequest(const Received& r) {
  const kavrel::Packet& p = r.packet;
  const Route* route = FindRoute(p.byDevice, p.byCommand, p.byAddress);
  if (route == nullptr) return {};
  switch (route->kind) {
    case ReplyKind::kValues:
    case ReplyKind::kRegisters:
      return {RequestKind::kQuery, kavrel::ReplyWaitMs(*route)};
    case ReplyKind::kAck:
      return {RequestKind::kSetting, kavrel::ReplyWaitMs(*route)};
    case ReplyKind::kPassThrough:
      return {IsBatteryQuery(r) ? RequestKind::kQuery : RequestKind::kSetting, kavrel::ReplyWaitMs(*route)};
  }
  return {};
}

Bytes RefusalFrame(const Received& r) {
  uint8_t packet[] = {r.packet.byDevice, r.packet.byCommand, r.packet.byAddress, 0, 0};
  packet[4] = kavrel::Crc8(packet, 4);
  return FrameOf(packet, sizeof packet);
}

std::optional<Notification> AsNotification(const kavrel::Packet& p) {
  if (p.byDevice == DEVICE_MAINBOARD && p.byCommand == COMMAND_NOTIFY && p.nDataLen == 1) {
    if (p.byAddress == kKeyAddress) return Notification{EventSource::kKey, p.byData[0]};
    if (p.byAddress == kAlarmAddress) return Notification{EventSource::kSystemAlarm, p.byData[0]};
    return std::nullopt;
  }
  if (IsPassThrough(p.byDevice, p.byCommand) && IsBatteryEventShape(p) &&
      kavrel::Crc8(p.byData + 2, 4) == p.byData[6]) {
    return Notification{EventSource::kBatteryAlarm, p.byData[5]};
  }
  return std::nullopt;
}

bool AnswersRequest(const Bytes& request, const kavrel::Packet& reply) {
  if (request.size() < kavrel::kMinPacket) return false;
  if (reply.byDevice != request[0] || reply.byCommand != request[1]) return false;
  const kavrel::Packet asked{request[0], request[1], request[2], request.data() + kavrel::kMinPacket,
                             static_cast<int>(request.size() - kavrel::kMinPacket)};
  // The library routes every pass-through packet to the battery exchange,
  // whatever its address, unless it is a battery event or carries no data. An
  // inner reply whose header names another inner request is a late reply to an
  // earlier exchange: never handed to this requester. One without an inner
  // frame still is, so its library reports the bad reply.
  if (IsPassThrough(reply.byDevice, reply.byCommand)) {
    if (IsBatteryEventShape(reply) || reply.nDataLen == 0) return false;
    return !HasInnerFrame(reply) || kavrel::ReplyAnswersRequest(asked, reply);
  }
  return kavrel::ReplyAnswersRequest(asked, reply);
}

Bytes FrameOf(const uint8_t* packet, size_t length) {
  Bytes frame(kavrel::MaxFrameSize(length));
  frame.resize(kavrel::EncodeFrame(frame.data(), packet, length));
  return frame;
}

}  // namespace kavreld
