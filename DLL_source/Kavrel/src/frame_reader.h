// SPDX-License-Identifier: MIT
// Cuts packets out of the received byte stream, one byte at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frame.h"

namespace kavrel {

// A received packet, split into its header fields and data.
struct Packet {
  uint8_t byDevice = 0;
  uint8_t byCommand = 0;
  uint8_t byAddress = 0;
  const uint8_t* byData = nullptr;
  int nDataLen = 0;
};

// Byte-fed frame reader. Bytes before a start byte are skipped, a start byte
// inside a frame starts the frame again, an end byte ends it. Every byte is
// added to the trace text; a finished frame adds its checksum and decoding
// lines. The caller decides when the trace text is written out.
class FrameReader {
 public:
  enum Result : int {
    kMore = 0,           // no frame finished with this byte
    kPacket = 1,         // packet() holds a checked packet
    kBadFrame = -7,      // bad escape or fewer than three bytes
    kBadChecksum = -8,   // checksum mismatch
    kOverflow = -9,      // more than kMaxRawFrame raw bytes
  };

  Result Feed(uint8_t byte, std::string& trace);

  // Drops a partial frame; the next byte hunts for a start byte.
  void Reset() { collecting_ = false; rawLen_ = 0; }
  bool InFrame() const { return collecting_; }

  // Valid after Feed returned kPacket, until the next Feed.
  const Packet& packet() const { return packet_; }
  const uint8_t* bytes() const { return decoded_; }
  size_t length() const { return decodedLen_; }

 private:
  Result Decode(std::string& trace);

  bool collecting_ = false;
  size_t rawLen_ = 0;
  uint8_t raw_[kMaxRawFrame];
  uint8_t decoded_[kMaxRawFrame];
  size_t decodedLen_ = 0;
  Packet packet_;
};

}  // namespace kavrel
