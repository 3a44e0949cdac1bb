// SPDX-License-Identifier: MIT
// What the read-only socket may let reach the controller, written from the
// controller's command bytes (not from the routing table kavreld uses): its
// reads with the data bytes each takes, and the battery module's reads, each
// alone in a pass-through packet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame.h"

namespace fuzz {

struct LineRead {
  uint8_t device;   // 00 main board, 0B PoE controller
  uint8_t address;  // command 02
  uint8_t dataBytes;
};

constexpr LineRead kLineReads[] = {
    {0x00, 0x01, 0}, {0x00, 0x02, 0}, {0x00, 0x03, 0}, {0x00, 0x04, 0}, {0x00, 0x0A, 0}, {0x00, 0x0B, 0},
    {0x00, 0x10, 0}, {0x00, 0x24, 0}, {0x00, 0x11, 0}, {0x00, 0x12, 0}, {0x00, 0x13, 0}, {0x00, 0x1B, 0},
    {0x00, 0x15, 0}, {0x00, 0x16, 0}, {0x00, 0x17, 0}, {0x00, 0x18, 0}, {0x00, 0x19, 0}, {0x00, 0x33, 0},
    {0x00, 0x36, 0}, {0x00, 0x37, 0}, {0x00, 0x40, 0}, {0x00, 0x21, 0}, {0x00, 0x22, 0}, {0x00, 0x1C, 0},
    {0x00, 0x2D, 1},  // SIM card of a WWAN module: the module
    {0x00, 0x23, 2},  // G-sensor registers: the first and how many
    {0x0B, 0x04, 0}, {0x0B, 0x05, 0}, {0x0B, 0x06, 0}, {0x0B, 0x08, 0}, {0x0B, 0x10, 0},
    {0x0B, 0x0C, 1},  // a port's power: the port
};

struct ModuleRead {
  uint8_t device;  // 00 the module's controller, 0A its smart battery
  uint8_t address;
};

constexpr ModuleRead kModuleReads[] = {
    {0x00, 0x01}, {0x00, 0x02}, {0x00, 0x03}, {0x00, 0x04}, {0x00, 0x0A}, {0x00, 0x0B},
    {0x00, 0x10}, {0x00, 0x12}, {0x00, 0x21}, {0x0A, 0x01}, {0x0A, 0x02}, {0x0A, 0x03},
    {0x0A, 0x04}, {0x0A, 0x05}, {0x0A, 0x06}, {0x0A, 0x0A}, {0x0A, 0x0B}, {0x0A, 0x0C},
};

// 80 06 01, the length field (little end first), then F1 device 02 address
// checksum F2 and nothing else: 11 bytes without the packet's checksum.
constexpr size_t kModuleReadPacket = 11;

inline bool IsLineRead(const uint8_t* packet, size_t length) {
  if (length < 3 || packet[1] != 0x02) return false;
  for (const LineRead& read : kLineReads) {
    if (packet[0] == read.device && packet[2] == read.address && length == 3u + read.dataBytes) return true;
  }
  return false;
}

inline bool IsModuleRead(const uint8_t* packet, size_t length) {
  if (length != kModuleReadPacket || packet[0] != 0x80 || packet[1] != 0x06 || packet[2] != 0x01) return false;
  const uint8_t* inner = packet + 5;
  if (inner[0] != 0xF1 || inner[2] != 0x02 || inner[5] != 0xF2) return false;
  if (kavrel::Crc8(inner + 1, 3) != inner[4]) return false;
  size_t escaped = 0;
  for (size_t i = 0; i < 6; ++i) escaped += inner[i] >= 0xF0 && inner[i] <= 0xF3 ? 2 : 1;
  if ((packet[3] | packet[4] << 8) != static_cast<int>(escaped)) return false;
  for (const ModuleRead& read : kModuleReads) {
    if (inner[1] == read.device && inner[3] == read.address) return true;
  }
  return false;
}

// A packet without its checksum that the read-only socket may forward.
inline bool MayForwardReadOnly(const uint8_t* packet, size_t length) {
  return IsLineRead(packet, length) || IsModuleRead(packet, length);
}

}  // namespace fuzz
