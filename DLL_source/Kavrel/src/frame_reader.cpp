// SPDX-License-Identifier: MIT
#include "frame_reader.h"

#include <cstdio>

namespace kavrel {

namespace {
// Collects the raw bytes between a start and an end byte, then unescapes them, checks the trailing
// checksum and splits the header into a Packet. Feed switches between hunting and collecting
// through collecting_, and calls Decode on the end byte. The packet's data pointer refers to the
// reader's own buffer, which the next decoded frame overwrites.
void AppendHex(std::string& trace, const char* format, unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  trace += text;
}
}  // namespace

FrameReader::Result FrameReader::Feed(uint8_t byte, std::string& trace) {
  if (!collecting_) {
    if (byte == kFrameStart) trace += "Read  <= ";
    DumpByte(trace, byte);
    if (byte == kFrameStart) {
      collecting_ = true;
      rawLen_ = 0;
    }
    return kMore;
  }
  DumpByte(trace, byte);
  if (byte == kFrameStart) {
    rawLen_ = 0;
    return kMore;
  }
  if (byte == kFrameEnd) {
    collecting_ = false;
    return Decode(trace);
  }
  // The end byte is tested first, so a frame of exactly 1024 raw bytes still decodes; one more
  // byte overflows.
  if (rawLen_ == kMaxRawFrame) {
    trace += "\r\n   RecvBuffer is not enough\r\n";
    collecting_ = false;
    rawLen_ = 0;
    return kOverflow;
  }
  raw_[rawLen_++] = byte;
  return kMore;
}

FrameReader::Result FrameReader::Decode(std::string& trace) {
  size_t n = 0;
  const bool escapesOk = UnescapeFrame(raw_, rawLen_, decoded_, &n);
  rawLen_ = 0;
  decodedLen_ = 0;
  if (!escapesOk) return kBadFrame;
  if (n > 1) {
    const uint8_t crc = Crc8(decoded_, n - 1);
    AppendHex(trace, " CRC:%02x", crc);
    AppendHex(trace, "(%02x)", decoded_[n - 1]);
    if (crc != decoded_[n - 1]) return kBadChecksum;
  }
  if (n < kMinPacket) return kBadFrame;

  decodedLen_ = n;
  packet_.byDevice = decoded_[0];
  packet_.byCommand = decoded_[1];
  packet_.byAddress = decoded_[2];
  packet_.byData = decoded_ + 3;
  // The last byte is the checksum, so eight bytes leave four of data. With only three, byAddress
  // holds the checksum byte itself and there is no data.
  packet_.nDataLen = n >= 4 ? static_cast<int>(n - 4) : 0;

  trace += "\r\nDecoding=> ";
  for (size_t i = 0; i < n; ++i) AppendHex(trace, " %02x", decoded_[i]);
  trace += "\r\n";
  return kPacket;
}

}  // namespace kavrel
