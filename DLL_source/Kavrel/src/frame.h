// SPDX-License-Identifier: MIT
// Frame codec: CRC-8, escaping encoder, unescaping, inner frames and the send trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kavrel {

constexpr uint8_t kEscape = 0xF0;
constexpr uint8_t kFrameStart = 0xF1;
constexpr uint8_t kFrameEnd = 0xF2;
constexpr uint8_t kReservedLast = 0xF3;

// Receiving: raw bytes between start and end byte, and the smallest packet.
constexpr size_t kMaxRawFrame = 1024;
constexpr size_t kMinPacket = 3;

// The largest frame an n-byte packet can need: every byte escaped, plus F1 and F2.
constexpr size_t MaxFrameSize(size_t packetLen) { return 2 * packetLen + 2; }

inline bool IsReserved(uint8_t b) { return b >= kEscape && b <= kReservedLast; }

// CRC-8, polynomial 0x5A, initial 0, no reflection, no final XOR; a nibble table.
uint8_t Crc8(const uint8_t* data, size_t len);

// Writes F1, the packet with F0..F3 escaped as F0 00..F0 03, and F2. The output
// must hold MaxFrameSize(len) bytes. Returns the frame length.
size_t EncodeFrame(uint8_t* out, const uint8_t* packet, size_t len);

// Unescapes raw frame bytes (without start and end byte) into out, which must hold
// rawLen bytes. A lone F0 at the very end yields nothing. Returns false on an
// escape sequence other than F0 00..F0 03.
bool UnescapeFrame(const uint8_t* raw, size_t rawLen, uint8_t* out, size_t* outLen);

// The battery module's frame: F1, the bytes unescaped, F2. Returns len + 2.
size_t WrapInnerFrame(uint8_t* out, const uint8_t* packet, size_t len);

// How many bytes the given bytes occupy once escaped.
uint16_t EscapedLength(const uint8_t* data, size_t len);

// Trace text of one byte: two lower-case hex digits and a blank.
void DumpByte(std::string& out, uint8_t b);

// Trace text of an outgoing frame: "\r\nWrite => " then every byte, then "\r\n".
std::string FormatWriteTrace(const uint8_t* frame, size_t len);

}  // namespace kavrel
