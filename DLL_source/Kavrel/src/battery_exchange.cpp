// SPDX-License-Identifier: MIT
#include "battery_exchange.h"

#include <algorithm>
#include <cstring>

#include "frame.h"
#include "notify.h"
#include "routes.h"
#include "transaction.h"

namespace kavrel {

namespace {
constexpr int kMinInnerReply = 7;  // F1, device, command, address, data, checksum, F2
constexpr size_t kMaxStoredReply = 1023;
constexpr size_t kReplyBuffer = 128;
constexpr size_t kInnerFrameOverhead = 6;  // F1, device, command, address, checksum, F2
constexpr size_t kInnerReplyData = 4;      // offset of the data in the inner reply frame

// The pass-through request on the line: its data (length and inner frame) is
// built by the exchange, its reply carries the module's inner frame.
constexpr Row PassThroughRow() {
  Row row = Read({Channel::kLine, DEVICE_PASSTHROUGH}, 1);
  row.command = COMMAND_PASSTHROUGH;
  row.reply = ReplyKind::kPassThrough;
  return row;
}
constexpr Row kPassThrough = PassThroughRow();
constexpr const Row* kRows[] = {&kPassThrough};

bool AnswersRow(const Row& row, const uint8_t* innerReply) {
  return innerReply[1] == row.target.device && innerReply[2] == row.command && innerReply[3] == row.address;
}

}  // namespace

const RowList kPassThroughRows = ListOf(kRows);

int AcceptInnerReply(const uint8_t* stored, int storedLen, uint8_t* byResult, int* nReLen) {
  // A reply longer than the caller's buffer cannot be checked there: refused.
  if (storedLen < kMinInnerReply || storedLen > *nReLen) return RESULT_BAD_REPLY;
  std::memcpy(byResult, stored, static_cast<size_t>(storedLen));
  if (byResult[0] != kFrameStart || byResult[storedLen - 1] != kFrameEnd) return RESULT_BAD_REPLY;
  if (Crc8(byResult + 1, static_cast<size_t>(storedLen - 3)) != byResult[storedLen - 2]) return RESULT_BAD_CHECKSUM;
  *nReLen = storedLen;
  return RESULT_OK;
}

int ExchangeWithBattery(const uint8_t* innerFrame, size_t len, uint8_t* byResult, int* nReLen) {
  Transaction t(kPassThrough);
  int result = t.CheckLink();
  if (result != RESULT_OK) return result;
  if (innerFrame == nullptr || byResult == nullptr || nReLen == nullptr) return RESULT_NULL_ARGUMENT;

  // Length field: the bytes the inner frame takes once escaped in the outer frame.
  len = std::min(len, kMaxInnerFrame);
  const uint16_t escaped = EscapedLength(innerFrame, len);
  uint8_t data[2 + kMaxInnerFrame];
  data[0] = static_cast<uint8_t>(escaped & 0xFF);
  data[1] = static_cast<uint8_t>(escaped >> 8);
  std::memcpy(data + 2, innerFrame, len);

  SlotContent reply;
  result = Transact(kPassThrough, data, 2 + len, &reply);
  if (result != RESULT_OK) return result;

  return AcceptInnerReply(reply.bytes, reply.count, byResult, nReLen);
}

int ExchangeRowWithBattery(const Row& row, const uint8_t* data, SlotContent* reply) {
  uint8_t packet[3 + kMaxRequestData + 1] = {row.target.device, row.command, row.address};
  std::memcpy(packet + 3, data, row.dataLen);
  const size_t packetLen = 3u + row.dataLen;
  packet[packetLen] = Crc8(packet, packetLen);

  uint8_t frame[sizeof packet + 2];
  const size_t frameLen = WrapInnerFrame(frame, packet, packetLen + 1);
  uint8_t innerReply[kReplyBuffer] = {};
  int replyLen = static_cast<int>(kReplyBuffer);
  int result = ExchangeWithBattery(frame, frameLen, innerReply, &replyLen);
  if (result != RESULT_OK) return result;
  if (!AnswersRow(row, innerReply)) return RESULT_BAD_REPLY;
  if (static_cast<size_t>(replyLen) != kInnerFrameOverhead + row.replyLen) return RESULT_FAILED;
  std::memcpy(reply->bytes, innerReply + kInnerReplyData, row.replyLen);
  return row.reply == ReplyKind::kAck ? innerReply[kInnerReplyData] : RESULT_OK;
}

void HandlePassThrough(const Packet& p) {
  if (HandleBatteryNotification(p)) return;
  const size_t m = static_cast<size_t>(p.nDataLen);
  if (m == 0) return;
  // Data byte 0 is not used; the inner frame follows it.
  Slot(SlotOf(kPassThrough)).Complete(p, [&](SlotContent& c) {
    if (m < 2) return;
    const size_t n = std::min(m - 1, kMaxStoredReply);
    std::memcpy(c.bytes, p.byData + 1, n);
    c.count = static_cast<int>(n);
    c.status = RESULT_OK;
  });
}

}  // namespace kavrel
