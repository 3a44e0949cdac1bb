// SPDX-License-Identifier: MIT
// The battery module's reply as stored from a pass-through packet: length,
// framing and checksum checks against a caller buffer of any size.
#include <cstdint>
#include <cstring>
#include <memory>

#include "battery_exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1024) return 0;
  // The first byte picks the caller's buffer size; the rest is the stored reply.
  const int capacity = data[0];
  const int storedLen = static_cast<int>(size - 1);
  std::unique_ptr<uint8_t[]> stored(new uint8_t[size - 1]);
  std::memcpy(stored.get(), data + 1, size - 1);
  std::unique_ptr<uint8_t[]> result(new uint8_t[capacity]);
  int len = capacity;
  const int r = kavrel::AcceptInnerReply(stored.get(), storedLen, result.get(), &len);
  if (r == 1 && (len < 7 || len > capacity)) __builtin_trap();
  return 0;
}
