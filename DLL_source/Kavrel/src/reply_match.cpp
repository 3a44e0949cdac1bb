// SPDX-License-Identifier: MIT
#include "reply_match.h"

#include "Kavrel.h"
#include "frame.h"

namespace kavrel {

namespace {

constexpr uint8_t kGsensorAddress = 0x23;
// Pass-through request data: length (2 bytes), then the inner frame. Reply data:
// one byte, then the inner frame. The inner header follows the frame's F1.
constexpr int kRequestInnerHeader = 3;
constexpr int kReplyInnerHeader = 2;
constexpr int kInnerHeaderLength = 3;

bool IsGsensorRead(const Packet& p) {
  return p.byDevice == DEVICE_MAINBOARD && p.byCommand == COMMAND_READ && p.byAddress == kGsensorAddress;
}

bool IsPassThrough(const Packet& p) { return p.byDevice == DEVICE_PASSTHROUGH && p.byCommand == COMMAND_PASSTHROUGH; }

// Compares request data bytes 3 to 5 with reply data bytes 2 to 4, so the request needs at least 6
// data bytes and the reply 5; the length checks come first to keep the reads in bounds.
bool SameInnerHeader(const Packet& request, const Packet& reply) {
  if (request.nDataLen < kRequestInnerHeader + kInnerHeaderLength) return false;
  if (reply.nDataLen < kReplyInnerHeader + kInnerHeaderLength) return false;
  // Only a frame start at byte 1 shows that an inner header begins at byte 2.
  if (reply.byData[kReplyInnerHeader - 1] != kFrameStart) return false;
  for (int i = 0; i < kInnerHeaderLength; ++i) {
    if (request.byData[kRequestInnerHeader + i] != reply.byData[kReplyInnerHeader + i]) return false;
  }
  return true;
}

}  // namespace

bool ReplyAnswersRequest(const Packet& request, const Packet& reply) {
  // Pass-through is settled first, by the inner header; the outer address is not compared.
  if (IsPassThrough(request)) return IsPassThrough(reply) && SameInnerHeader(request, reply);
  if (request.byDevice != reply.byDevice || request.byCommand != reply.byCommand ||
      request.byAddress != reply.byAddress) {
    return false;
  }
  // The reply must hold the echoed register and at least one byte after it.
  if (IsGsensorRead(request)) return request.nDataLen >= 1 && reply.nDataLen >= 2 && reply.byData[0] == request.byData[0];
  return true;
}

}  // namespace kavrel
