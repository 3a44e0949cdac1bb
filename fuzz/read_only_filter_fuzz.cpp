// SPDX-License-Identifier: MIT
// kavreld's read-only filter against the controller's command bytes
// (controller_reads.h). The input is a request packet without its checksum;
// its first byte sets what the fuzzer would rarely guess: bit 0 makes a
// pass-through's length field right for what follows it, bit 1 the inner
// frame's checksum (the byte before the last).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "controller_reads.h"
#include "frame.h"
#include "protocol.h"

namespace {

constexpr uint8_t kFixLength = 1;
constexpr uint8_t kFixInnerChecksum = 2;
constexpr size_t kInner = 5;  // where a pass-through's inner frame starts

void FixUp(uint8_t how, std::vector<uint8_t>& p) {
  if (p.size() <= kInner + 2 || p[0] != 0x80) return;
  if (how & kFixInnerChecksum) p[p.size() - 2] = kavrel::Crc8(p.data() + kInner + 1, p.size() - kInner - 3);
  if (how & kFixLength) {
    size_t escaped = 0;
    for (size_t i = kInner; i < p.size(); ++i) escaped += p[i] >= 0xF0 && p[i] <= 0xF3 ? 2 : 1;
    p[3] = static_cast<uint8_t>(escaped & 0xFF);
    p[4] = static_cast<uint8_t>(escaped >> 8);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + kavrel::kMinPacket) return 0;
  std::vector<uint8_t> packet(data + 1, data + size);
  FixUp(data[0], packet);
  const bool expected = fuzz::MayForwardReadOnly(packet.data(), packet.size());
  packet.push_back(kavrel::Crc8(packet.data(), packet.size()));
  const kavrel::Packet header{packet[0], packet[1], packet[2], packet.data() + kavrel::kMinPacket,
                              static_cast<int>(packet.size() - kavrel::kMinPacket - 1)};
  const kavreld::Received request{header, packet.data(), packet.size()};
  if (kavreld::IsStrictQuery(request) != expected) __builtin_trap();
  return 0;
}
