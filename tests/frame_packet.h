// SPDX-License-Identifier: MIT
// Request frames as tests see them on the wire.
#pragma once

#include <cstdint>
#include <vector>

#include "frame.h"

using Bytes = std::vector<uint8_t>;

// The packet of a frame: unescaped, start and end byte removed; empty when the
// frame is malformed.
inline Bytes PacketOf(const Bytes& frame) {
  if (frame.size() < 2) return {};
  Bytes packet(frame.size());
  size_t n = 0;
  if (!kavrel::UnescapeFrame(frame.data() + 1, frame.size() - 2, packet.data(), &n)) return {};
  packet.resize(n);
  return packet;
}
