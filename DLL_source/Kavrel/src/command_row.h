// SPDX-License-Identifier: MIT
// One row per command export: where its request goes, the arguments it packs
// into the request's data bytes with their ranges, the reply it expects and
// the values it decodes from that reply. Every family writes its rows the same
// way, with the named builders below:
//
//   Write(kMainboard, 0x1D).Args(WholeByte(3, 255))
//   Read(kPse, 0x0C).Args(WholeByte(1, 4)).Reply(1).Decode(Byte(0))
//   Read(kSmartBattery, 0x0A).Reply(4).Decode(Word(0, 10), Word(2, 10))
//
// A row whose decoded values lie outside its reply, or whose arguments lie
// outside its request data, does not compile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "Kavrel.h"

namespace kavrel {

struct Range {
  int lo;
  int hi;
  constexpr bool Contains(int v) const { return v >= lo && v <= hi; }
};

// A value cut out of the reply's data bytes: `bits` bits from bit `shift` of the
// byte at `byte` (16 bits: two bytes, low byte first), optionally inverted (a
// one-bit flag), sign-extended, and multiplied by `scale`.
struct Slice {
  enum Kind : uint8_t { kUnsigned, kSigned, kInverted };
  uint8_t byte;
  uint8_t shift;
  uint8_t bits;
  Kind kind;
  int scale;
  constexpr size_t EndByte() const { return byte + (bits > 8 ? 2u : 1u); }
};

constexpr Slice Byte(uint8_t byte) { return {byte, 0, 8, Slice::kUnsigned, 1}; }
constexpr Slice SignedByte(uint8_t byte) { return {byte, 0, 8, Slice::kSigned, 1}; }
constexpr Slice Word(uint8_t byte, int scale = 1) { return {byte, 0, 16, Slice::kUnsigned, scale}; }
constexpr Slice SignedWord(uint8_t byte) { return {byte, 0, 16, Slice::kSigned, 1}; }
constexpr Slice Bit(uint8_t shift) { return {0, shift, 1, Slice::kUnsigned, 1}; }
constexpr Slice InvertedBit(uint8_t shift) { return {0, shift, 1, Slice::kInverted, 1}; }
constexpr Slice Bits(uint8_t shift, uint8_t bits) { return {0, shift, bits, Slice::kUnsigned, 1}; }

// An argument placed into the request's data: the value (inverted for a
// one-bit flag when `invert`) shifted to `shift` in data byte `byte`.
struct Arg {
  Range range;
  uint8_t byte;
  uint8_t shift;
  bool invert;
};

constexpr Arg Flag(uint8_t shift) { return {{0, 1}, 0, shift, false}; }
constexpr Arg InvertedFlag(uint8_t byte) { return {{0, 1}, byte, 0, true}; }
constexpr Arg Code(Range range, uint8_t shift) { return {range, 0, shift, false}; }
constexpr Arg WholeByte(int lo, int hi, uint8_t byte = 0) { return {{lo, hi}, byte, 0, false}; }
constexpr Arg WholeByte(Range range, uint8_t byte = 0) { return {range, byte, 0, false}; }

// Where a request goes: straight to a controller on the line, or to the
// external battery module inside a pass-through packet.
enum class Channel : uint8_t { kLine, kBatteryModule };

struct Target {
  Channel channel;
  uint8_t device;
};

constexpr Target kMainboard{Channel::kLine, DEVICE_MAINBOARD};
constexpr Target kPse{Channel::kLine, DEVICE_PSE};
constexpr Target kBatteryController{Channel::kBatteryModule, DEVICE_MAINBOARD};
constexpr Target kSmartBattery{Channel::kBatteryModule, DEVICE_BATTERY};

enum class ReplyKind : uint8_t {
  kValues,       // data length must equal replyLen
  kAck,          // one acknowledgement byte, returned as the result
  kRegisters,    // G-sensor read: one leading byte, then any number of register bytes
  kPassThrough,  // battery module reply carrying an inner frame
};

constexpr size_t kMaxArgs = 5;
constexpr size_t kMaxSlices = 5;
constexpr size_t kMaxRequestData = 3;

// Compile-time guards: calling one while building a constexpr row stops the build.
void SliceOutsideReply();
void ArgumentOutsideRequest();
void TooManyValues();

struct Row {
  Target target;
  uint8_t command;
  uint8_t address;
  uint8_t dataLen;                  // request data bytes
  uint8_t data[kMaxRequestData];    // fixed request data the arguments are OR-ed into
  uint8_t argCount;
  Arg args[kMaxArgs];
  ReplyKind reply;
  uint8_t replyLen;
  uint8_t sliceCount;
  Slice slices[kMaxSlices];

  constexpr Row Reply(uint8_t length) const {
    Row row = *this;
    row.replyLen = length;
    return row;
  }

  constexpr Row Registers() const {
    Row row = *this;
    row.reply = ReplyKind::kRegisters;
    row.replyLen = 2;
    return row;
  }

  template <typename... F>
  constexpr Row Decode(F... f) const {
    Row row = *this;
    for (const Slice& slice : {f...}) {
      if (row.sliceCount == kMaxSlices) TooManyValues();
      if (slice.EndByte() > replyLen) SliceOutsideReply();
      row.slices[row.sliceCount++] = slice;
    }
    return row;
  }

  template <typename... A>
  constexpr Row Args(A... a) const {
    Row row = *this;
    for (const Arg& arg : {a...}) {
      if (row.argCount == kMaxArgs) TooManyValues();
      if (arg.byte >= kMaxRequestData) ArgumentOutsideRequest();
      row.args[row.argCount++] = arg;
      if (arg.byte >= row.dataLen) row.dataLen = static_cast<uint8_t>(arg.byte + 1);
    }
    return row;
  }

  // A data byte sent as it is, before the arguments' bytes.
  constexpr Row Data(uint8_t value) const {
    Row row = *this;
    if (row.dataLen == kMaxRequestData) ArgumentOutsideRequest();
    row.data[row.dataLen++] = value;
    return row;
  }
};

constexpr Row Read(Target target, uint8_t address) {
  return {target, COMMAND_READ, address, 0, {}, 0, {}, ReplyKind::kValues, 0, 0, {}};
}

// A setting: its reply is one acknowledgement byte.
constexpr Row Write(Target target, uint8_t address) {
  return {target, COMMAND_WRITE, address, 0, {}, 0, {}, ReplyKind::kAck, 1, 0, {}};
}

// The rows of one family, for the routing table.
struct RowList {
  const Row* const* rows;
  size_t count;
};

template <size_t N>
constexpr RowList ListOf(const Row* const (&rows)[N]) {
  return {rows, N};
}

}  // namespace kavrel
