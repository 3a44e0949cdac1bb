// SPDX-License-Identifier: MIT
// Frame codec and frame reader, driven byte by byte without a port.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "frame.h"
#include "frame_reader.h"

using kavrel::FrameReader;
using Bytes = std::vector<uint8_t>;

namespace {

// MaxFrameSize gives the upper bound for a packet of this length; EncodeFrame returns the length
// it really used, and the second resize cuts the frame to that.
Bytes Encode(const Bytes& packet) {
  Bytes frame(kavrel::MaxFrameSize(packet.size()));
  frame.resize(kavrel::EncodeFrame(frame.data(), packet.data(), packet.size()));
  return frame;
}

// Takes the packet by value and appends the checksum of the bytes before it, so {0x00, 0x02, 0x01}
// becomes {0x00, 0x02, 0x01, 0xAC}.
Bytes WithCrc(Bytes packet) {
  packet.push_back(kavrel::Crc8(packet.data(), packet.size()));
  return packet;
}

struct Fed {
  std::vector<int> results;  // every result other than kMore, in order
  std::vector<Bytes> packets;
  std::string trace;
};

// One reader sees the whole stream, so its state carries over from frame to frame as it would on a
// line. Each packet is copied out as soon as it is reported, before the next byte is fed.
Fed Feed(const Bytes& stream) {
  FrameReader reader;
  Fed fed;
  for (uint8_t b : stream) {
    const auto r = reader.Feed(b, fed.trace);
    if (r == FrameReader::kMore) continue;
    fed.results.push_back(r);
    if (r == FrameReader::kPacket) fed.packets.emplace_back(reader.bytes(), reader.bytes() + reader.length());
  }
  return fed;
}

}  // namespace

TEST(Crc8, CheckValues) {
  const struct {
    Bytes input;
    uint8_t crc;
  } cases[] = {
      {{}, 0x00},
      {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0xC6},
      {{'a', 'b', 'c'}, 0xDE},
      {{0x00, 0x02, 0x01}, 0xAC},
      {{0x00, 0xF0, 0xF1, 0xF2, 0xF3}, 0x4C},
  };
  for (const auto& c : cases) EXPECT_EQ(kavrel::Crc8(c.input.data(), c.input.size()), c.crc);
}

// The reference is computed bit by bit: start at 0, XOR in each byte, then shift left eight times,
// XORing 0x5A whenever the top bit drops out. For {0x00, 0x02, 0x01} the register goes 0x00, 0xB4,
// 0xAC. The seed is fixed, so a failure repeats with the same data.
TEST(Crc8, MatchesTheBitwiseDefinition) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    // Lengths run from 0 to 39, so empty input is covered too.
    Bytes data(rng() % 40);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    uint8_t c = 0;
    for (uint8_t b : data) {
      c ^= b;
      for (int i = 0; i < 8; ++i) c = static_cast<uint8_t>((c & 0x80) ? (c << 1) ^ 0x5A : c << 1);
    }
    EXPECT_EQ(kavrel::Crc8(data.data(), data.size()), c);
  }
}

// 0xF0 to 0xF3 are sent as 0xF0 followed by their low two bits, so 0xF2 becomes F0 02. The third
// case shows that a checksum is escaped like data; only the outer F1 and F2 stay bare.
TEST(EncodeFrame, WireExamples) {
  const struct {
    Bytes packet;
    Bytes frame;
  } cases[] = {
      {{0x00, 0x02, 0x01, 0xAC}, {0xF1, 0x00, 0x02, 0x01, 0xAC, 0xF2}},
      {{0x00, 0x03, 0x11, 0xF0, 0x7A}, {0xF1, 0x00, 0x03, 0x11, 0xF0, 0x00, 0x7A, 0xF2}},
      {{0x00, 0x02, 0x60, 0xF2}, {0xF1, 0x00, 0x02, 0x60, 0xF0, 0x02, 0xF2}},
      {{0x00, 0xF0, 0xF1, 0xF2, 0xF3, 0x4C},
       {0xF1, 0x00, 0xF0, 0x00, 0xF0, 0x01, 0xF0, 0x02, 0xF0, 0x03, 0x4C, 0xF2}},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode(c.packet), c.frame);
}

TEST(EncodeFrame, WorstCaseFillsExactlyTheBoundAndRoundTrips) {
  // Every byte needs an escape: 70 bytes double to 140, and the start and end bytes make 142.
  const Bytes packet(70, 0xF3);
  const Bytes frame = Encode(packet);
  EXPECT_EQ(frame.size(), kavrel::MaxFrameSize(packet.size()));

  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    Bytes p(1 + rng() % 60);
    // Yields 0xEE to 0xF5, so four of the eight possible values need an escape.
    for (auto& b : p) b = static_cast<uint8_t>(0xEE + rng() % 8);  // dense in reserved values
    const Bytes f = Encode(p);
    Bytes out(f.size());
    size_t n = 0;
    // UnescapeFrame expects the raw bytes between the start and end byte, hence the offset of 1
    // and the length less 2.
    ASSERT_TRUE(kavrel::UnescapeFrame(f.data() + 1, f.size() - 2, out.data(), &n));
    out.resize(n);
    EXPECT_EQ(out, p);
  }
}

// Only 00 to 03 may follow an escape byte. The output is compared just for accepted input; after a
// refusal its content is left open.
TEST(UnescapeFrame, EscapeRules) {
  const struct {
    Bytes raw;
    bool ok;
    Bytes out;
  } cases[] = {
      {{0x01, 0xF0, 0x03, 0x02}, true, {0x01, 0xF3, 0x02}},
      {{0x01, 0xF0}, true, {0x01}},  // a lone trailing escape yields nothing
      {{0x01, 0xF0, 0x04}, false, {}},
      {{0xF0, 0xF0}, false, {}},
  };
  for (const auto& c : cases) {
    Bytes out(c.raw.size());
    size_t n = 0;
    EXPECT_EQ(kavrel::UnescapeFrame(c.raw.data(), c.raw.size(), out.data(), &n), c.ok);
    if (c.ok) {
      out.resize(n);
      EXPECT_EQ(out, c.out);
    }
  }
}

TEST(InnerFrame, WrapsWithoutEscapingAndCountsEscapedLength) {
  const Bytes packet = {0x00, 0x02, 0x01, 0xAC};
  Bytes out(packet.size() + 2);
  EXPECT_EQ(kavrel::WrapInnerFrame(out.data(), packet.data(), packet.size()), 6u);
  EXPECT_EQ(out, (Bytes{0xF1, 0x00, 0x02, 0x01, 0xAC, 0xF2}));
  // The inner frame's own F1 and F2 will need escapes once it travels inside an outer frame, so
  // its six bytes count as 8. The next example holds a third reserved byte in its data: 6 + 3 = 9.
  EXPECT_EQ(kavrel::EscapedLength(out.data(), out.size()), 8);
  const Bytes withF1 = {0xF1, 0x0A, 0x03, 0xF1, 0x00, 0xF2};
  EXPECT_EQ(kavrel::EscapedLength(withF1.data(), withF1.size()), 9);
}

// The numbers are FrameReader results: 1 for a packet, -7 for a frame that is too short or has a
// bad escape, -8 for a wrong checksum. A single byte is too short, while two bytes already get as
// far as the checksum. Bytes dropped by a restart give no result.
TEST(FrameReader, StreamCases) {
  const Bytes mcu7 = {0x00, 0x02, 0x01, 0x07, 0x86};
  const struct {
    const char* name;
    Bytes stream;
    std::vector<int> results;
    std::vector<Bytes> packets;
  } cases[] = {
      {"bytes before the first start are skipped", {0x55, 0xAA, 0xF2, 0xF1, 0x00, 0x02, 0x01, 0x07, 0x86, 0xF2},
       {1}, {mcu7}},
      {"a start inside a frame restarts it", {0xF1, 0x00, 0x02, 0xF1, 0x00, 0x02, 0x01, 0x07, 0x86, 0xF2}, {1}, {mcu7}},
      {"empty frame", {0xF1, 0xF2}, {-7}, {}},
      {"one byte", {0xF1, 0x00, 0xF2}, {-7}, {}},
      {"two bytes with a wrong checksum", {0xF1, 0x00, 0x01, 0xF2}, {-8}, {}},
      {"bad escape", {0xF1, 0x00, 0x02, 0xF0, 0x04, 0xAC, 0xF2}, {-7}, {}},
      {"checksum mismatch", {0xF1, 0x00, 0x02, 0x01, 0x07, 0x87, 0xF2}, {-8}, {}},
      {"escaped checksum", {0xF1, 0x00, 0x02, 0x60, 0xF0, 0x02, 0xF2}, {1}, {{0x00, 0x02, 0x60, 0xF2}}},
      {"two frames back to back",
       {0xF1, 0x00, 0x02, 0x01, 0x07, 0x86, 0xF2, 0xF1, 0x00, 0x02, 0x01, 0x07, 0x86, 0xF2}, {1, 1}, {mcu7, mcu7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Fed fed = Feed(c.stream);
    EXPECT_EQ(fed.results, c.results);
    EXPECT_EQ(fed.packets, c.packets);
  }
}

// The data length is what remains after device, command, address and checksum: 8 - 4 = 4 here. The
// same reader then takes a second frame without being reset.
TEST(FrameReader, PacketFields) {
  FrameReader reader;
  std::string trace;
  const Bytes packet = WithCrc({0x0B, 0x02, 0x10, 0x11, 0x22, 0x33, 0x44});
  FrameReader::Result last = FrameReader::kMore;
  for (uint8_t b : Encode(packet)) last = reader.Feed(b, trace);
  ASSERT_EQ(last, FrameReader::kPacket);
  const auto& p = reader.packet();
  EXPECT_EQ(p.byDevice, 0x0B);
  EXPECT_EQ(p.byCommand, 0x02);
  EXPECT_EQ(p.byAddress, 0x10);
  ASSERT_EQ(p.nDataLen, 4);
  EXPECT_EQ(Bytes(p.byData, p.byData + 4), (Bytes{0x11, 0x22, 0x33, 0x44}));

  // Three bytes: the address doubles as the checksum, no data.
  const Bytes three = WithCrc({0x00, 0x02});
  for (uint8_t b : Encode(three)) last = reader.Feed(b, trace);
  ASSERT_EQ(last, FrameReader::kPacket);
  EXPECT_EQ(reader.packet().nDataLen, 0);
}

TEST(FrameReader, OverflowIsDroppedAndTheNextFrameAccepted) {
  Bytes stream = {0xF1};
  // The buffer holds 1024 raw bytes, so the last of these 1025 triggers the single -9. The end
  // byte that follows adds no result of its own.
  stream.insert(stream.end(), 1025, 0x11);
  stream.push_back(0x22);  // skipped until the next start byte
  stream.push_back(0xF2);
  const Bytes reply = Encode(WithCrc({0x00, 0x02, 0x01, 0x03}));
  stream.insert(stream.end(), reply.begin(), reply.end());

  const Fed fed = Feed(stream);
  EXPECT_EQ(fed.results, (std::vector<int>{-9, 1}));
  EXPECT_NE(fed.trace.find("\r\n   RecvBuffer is not enough\r\n"), std::string::npos);

  // Exactly 1024 raw bytes still fit.
  Bytes full = {0xF1};
  full.insert(full.end(), 1024, 0x11);
  full.push_back(0xF2);
  // -8 rather than -9 shows that the frame was read to its end and failed only on its checksum;
  // the start and end bytes don't count towards the 1024.
  EXPECT_EQ(Feed(full).results, (std::vector<int>{-8}));
}

// In "CRC:86(87)" the computed checksum comes first and the received one in parentheses. The
// decoded line and the line breaks appear only for a good frame, and a stray byte before the start
// is traced too.
TEST(FrameReader, TraceTextOfAGoodAndABadFrame) {
  const Fed good = Feed({0x33, 0xF1, 0x00, 0x02, 0x01, 0x07, 0x86, 0xF2});
  EXPECT_EQ(good.trace, "33 Read  <= f1 00 02 01 07 86 f2  CRC:86(86)\r\nDecoding=>  00 02 01 07 86\r\n");
  const Fed bad = Feed({0xF1, 0x00, 0x02, 0x01, 0x07, 0x87, 0xF2});
  EXPECT_EQ(bad.trace, "Read  <= f1 00 02 01 07 87 f2  CRC:86(87)");
}

TEST(FormatWriteTrace, OneLinePerFrame) {
  const Bytes frame = {0xF1, 0x00, 0x02, 0x01, 0xAC, 0xF2};
  EXPECT_EQ(kavrel::FormatWriteTrace(frame.data(), frame.size()), "\r\nWrite => f1 00 02 01 ac f2 \r\n");
}
