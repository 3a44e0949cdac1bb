// SPDX-License-Identifier: MIT
// The exchange with the external battery module: its frame travels inside a
// pass-through packet to the main-board controller, which returns the module's
// answer the same way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "command_row.h"
#include "frame_reader.h"
#include "slots.h"

namespace kavrel {

constexpr size_t kMaxInnerFrame = 122;

// Sends the inner frame and waits up to 2000 ms for the module's answer.
// 1: byResult holds the inner reply frame, *nReLen its length (on entry the
// buffer's capacity). 0: the reply carried no inner frame. Else -1, -2, -4, -7
// (too short, not framed, or longer than the buffer), -8 (inner checksum), -13.
int ExchangeWithBattery(const uint8_t* innerFrame, size_t len, uint8_t* byResult, int* nReLen);

// Checks the stored inner reply and copies it to the caller's buffer of
// *nReLen bytes: RESULT_OK and its length in *nReLen, RESULT_BAD_REPLY or
// RESULT_BAD_CHECKSUM. Never reads or writes past either buffer.
int AcceptInnerReply(const uint8_t* stored, int storedLen, uint8_t* byResult, int* nReLen);

// One battery module row: its inner request with the data bytes, through the
// exchange. RESULT_OK with the inner reply's data bytes in reply->bytes (a
// setting: its acknowledgement byte as the result); RESULT_FAILED for a reply
// of another length; RESULT_BAD_REPLY for a reply to another request.
int ExchangeRowWithBattery(const Row& row, const uint8_t* data, SlotContent* reply);

// Receiver side: battery event, or the reply of a pending exchange.
void HandlePassThrough(const Packet& packet);

}  // namespace kavrel
