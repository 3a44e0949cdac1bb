#include "battery_exchange.h"

#include <algorithm>
#include <cstring>

#include "frame.h"
#include "notify.h"
#include "transaction.h"

namespace kavrel {

namespace {
constexpr int kMinInnerReply = 7;  // F1, device, command, address, data, checksum, F2
constexpr size_t kMaxStoredReply = 1023;
}  // namespace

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
  int result = t.Begin();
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
  result = Transact(kPassThrough, data, 2 + len, kBatteryReplyWaitMs, &reply);
  if (result != RESULT_OK) return result;

  return AcceptInnerReply(reply.bytes, reply.count, byResult, nReLen);
}

void HandlePassThrough(const Packet& p) {
  if (HandleBatteryNotification(p)) return;
  const size_t m = static_cast<size_t>(p.nDataLen);
  if (m == 0) return;
  // Data byte 0 is not used; the inner frame follows it.
  Slot(kPassThrough).Complete([&](SlotContent& c) {
    if (m < 2) return;
    const size_t n = std::min(m - 1, kMaxStoredReply);
    std::memcpy(c.bytes, p.byData + 1, n);
    c.count = static_cast<int>(n);
    c.status = RESULT_OK;
  });
}

}  // namespace kavrel
