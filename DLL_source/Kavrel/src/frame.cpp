// SPDX-License-Identifier: MIT
#include "frame.h"

namespace kavrel {

namespace {
// Turns packets into frames and back, and renders bytes as trace text. Going out, a packet is
// escaped between its start and end byte; coming in, the caller strips those two bytes and
// UnescapeFrame restores the rest. The functions keep no state, and the callers own the byte
// buffers and must size them beforehand.
constexpr uint8_t kCrcNibbleTable[16] = {0x00, 0x5A, 0xB4, 0xEE, 0x32, 0x68, 0x86, 0xDC,
                                         0x64, 0x3E, 0xD0, 0x8A, 0x56, 0x0C, 0xE2, 0xB8};

inline uint8_t CrcNibble(uint8_t crc, uint8_t nibble) {
  const uint8_t top = crc >> 4;
  return static_cast<uint8_t>((crc << 4) ^ kCrcNibbleTable[top ^ nibble]);
}

constexpr char kHex[] = "0123456789abcdef";
}  // namespace

// The high nibble goes first, so each byte takes two table steps. For the single byte 10, nibble 1
// gives 5A, then nibble 0 gives A0 ^ table[5] = A0 ^ 68 = C8.
uint8_t Crc8(const uint8_t* data, size_t len) {
  uint8_t crc = 0;
  for (size_t i = 0; i < len; ++i) {
    crc = CrcNibble(crc, data[i] >> 4);
    crc = CrcNibble(crc, data[i] & 0x0F);
  }
  return crc;
}

size_t EncodeFrame(uint8_t* out, const uint8_t* packet, size_t len) {
  size_t n = 0;
  out[n++] = kFrameStart;
  for (size_t i = 0; i < len; ++i) {
    if (IsReserved(packet[i])) {
      out[n++] = kEscape;
      // F2 becomes F0 02, for instance, so no F1 or F2 is left inside to be taken for a frame
      // boundary.
      out[n++] = static_cast<uint8_t>(packet[i] - kEscape);
    } else {
      out[n++] = packet[i];
    }
  }
  out[n++] = kFrameEnd;
  return n;
}

bool UnescapeFrame(const uint8_t* raw, size_t rawLen, uint8_t* out, size_t* outLen) {
  size_t n = 0;
  for (size_t i = 0; i < rawLen; ++i) {
    if (raw[i] != kEscape) {
      out[n++] = raw[i];
      continue;
    }
    if (i + 1 == rawLen) break;  // escape without its second byte: yields nothing
    const uint8_t code = raw[++i];
    // Returns before outLen is written, so the length means nothing after false.
    if (code > kReservedLast - kEscape) return false;
    out[n++] = static_cast<uint8_t>(kEscape + code);
  }
  *outLen = n;
  return true;
}

size_t WrapInnerFrame(uint8_t* out, const uint8_t* packet, size_t len) {
  out[0] = kFrameStart;
  for (size_t i = 0; i < len; ++i) out[i + 1] = packet[i];
  out[len + 1] = kFrameEnd;
  return len + 2;
}

uint16_t EscapedLength(const uint8_t* data, size_t len) {
  size_t n = len;
  for (size_t i = 0; i < len; ++i) n += IsReserved(data[i]) ? 1 : 0;
  return static_cast<uint16_t>(n);
}

void DumpByte(std::string& out, uint8_t b) {
  out.push_back(kHex[b >> 4]);
  out.push_back(kHex[b & 0x0F]);
  out.push_back(' ');
}

std::string FormatWriteTrace(const uint8_t* frame, size_t len) {
  std::string text = "\r\nWrite => ";
  text.reserve(text.size() + 3 * len + 2);
  for (size_t i = 0; i < len; ++i) DumpByte(text, frame[i]);
  text += "\r\n";
  return text;
}

}  // namespace kavrel
