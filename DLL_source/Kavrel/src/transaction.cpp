// SPDX-License-Identifier: MIT
#include "transaction.h"

#include <array>

#include "battery_exchange.h"
#include "frame.h"
#include "link.h"
#include "routes.h"
#include "trace.h"

namespace kavrel {

namespace {

// The largest request: a pass-through packet (header, length, inner frame and
// checksum); the largest main-board request, a G-sensor write, takes 70 bytes.
constexpr size_t kMaxPacket = 128;

// Values and row.args are walked in step, so the caller must first have compared the number of
// values with row.argCount; Query and Set do that. The first value outside its range ends the
// check.
int CheckArgs(const Row& row, std::initializer_list<int> values) {
  const Arg* arg = row.args;
  for (int v : values) {
    if (!(arg++)->range.Contains(v)) return RESULT_OUT_OF_RANGE;
  }
  return RESULT_OK;
}

int CheckOuts(std::initializer_list<Out> outs) {
  for (const Out& out : outs) {
    if (out.IsNull()) return RESULT_NULL_ARGUMENT;
  }
  return RESULT_OK;
}

// An int takes one slice and raw bytes take one each, so an int and a 4-byte array want 5. A null
// int pointer still counts as one through the default count, which leaves it for CheckOuts to
// report as RESULT_NULL_ARGUMENT.
size_t SlicesWanted(std::initializer_list<Out> outs) {
  size_t n = 0;
  for (const Out& out : outs) n += out.n != nullptr ? 1 : out.count;
  return n;
}

// Slices are used up in the order of the outs, so an export must list its pointers in the order of
// the row's Decode fields.
void WriteOuts(const Row& row, const uint8_t* bytes, std::initializer_list<Out> outs) {
  const Slice* slice = row.slices;
  for (const Out& out : outs) {
    if (out.n != nullptr) {
      *out.n = DecodeSlice(*slice++, bytes);
      continue;
    }
    for (uint8_t i = 0; i < out.count; ++i) {
      out.by[i] = static_cast<unsigned char>(DecodeSlice(*slice++, bytes));
    }
  }
}

// The row's request with its packed arguments; the reply's value bytes in
// reply->bytes.
int Exchange(const Row& row, std::initializer_list<int> args, SlotContent* reply) {
  uint8_t data[kMaxRequestData] = {};
  PackArgs(row, args, data);
  if (row.target.channel == Channel::kBatteryModule) return ExchangeRowWithBattery(row, data, reply);
  return Transact(row, data, row.dataLen, reply);
}

}  // namespace

// The fixed bytes go in first and the arguments are ORed over them, so several can share a byte:
// value 1 with shift 7 adds 0x80. Nothing is masked here, so a value that skipped CheckArgs could
// spill into neighbouring bits.
void PackArgs(const Row& row, std::initializer_list<int> values, uint8_t* data) {
  for (size_t i = 0; i < row.dataLen; ++i) data[i] = row.data[i];
  const Arg* arg = row.args;
  for (int v : values) {
    const int value = arg->invert ? (v ^ 1) : v;
    data[arg->byte] = static_cast<uint8_t>(data[arg->byte] | (value << arg->shift));
    ++arg;
  }
}

// A field wider than 8 bits takes its high part from the following byte. A signed one is extended
// from its top bit: 8 bits holding 0xFE give 254, then 254 - 256 = -2, which is then multiplied by
// the scale.
int DecodeSlice(const Slice& slice, const uint8_t* bytes) {
  unsigned raw = bytes[slice.byte];
  if (slice.bits > 8) raw |= static_cast<unsigned>(bytes[slice.byte + 1]) << 8;
  raw = (raw >> slice.shift) & ((1u << slice.bits) - 1);
  int value = static_cast<int>(raw);
  if (slice.kind == Slice::kSigned && (raw & (1u << (slice.bits - 1))) != 0) {
    value -= 1 << slice.bits;
  }
  if (slice.kind == Slice::kInverted) value ^= 1;
  return value * slice.scale;
}

int Transact(const Row& row, const uint8_t* data, size_t len, SlotContent* reply) {
  std::array<uint8_t, kMaxPacket> packet{};
  size_t n = 0;
  packet[n++] = row.target.device;
  packet[n++] = row.command;
  packet[n++] = row.address;
  // Stops one byte short of the packet's end, which keeps room for the checksum over everything
  // before it.
  for (size_t i = 0; i < len && n < kMaxPacket - 1; ++i) packet[n++] = data[i];
  packet[n] = Crc8(packet.data(), n);
  ++n;

  std::array<uint8_t, MaxFrameSize(kMaxPacket)> frame{};
  const size_t frameLen = EncodeFrame(frame.data(), packet.data(), n);
  TraceText(FormatWriteTrace(frame.data(), frameLen));
  const size_t slot = SlotOf(row);
  ResponseSlot& s = Slot(slot);
  // The slot learns what to expect before the frame goes out, so even an immediate reply finds it
  // prepared.
  s.Expect(packet.data(), n);
  if (!link::WriteFrame(frame.data(), frameLen)) return RESULT_WRITE_FAILED;

  const int waited = WaitForReply(s.event(), ReplyWaitMs(Routes().routes[slot]));
  if (waited == RESULT_NOT_CONNECTED) return RESULT_NOT_CONNECTED;  // lost or closed meanwhile
  if (waited != RESULT_OK) {
    s.Abandon();
    return RESULT_TIMEOUT;
  }
  *reply = s.Take(sizeof reply->bytes);
  // An interrupted wait counts as a lost link, whatever status the slot holds.
  return reply->interrupted ? RESULT_NOT_CONNECTED : reply->status;
}

// The lock is taken in the initialiser list, so the slot is reset with the lock already held.
Transaction::Transaction(const Row& row) : guard_(LibraryLock()) {
  if (row.target.channel == Channel::kLine) Slot(SlotOf(row)).Reset();
}

int Transaction::CheckLink() const { return link::IsOpen() ? RESULT_OK : RESULT_NOT_CONNECTED; }

// An export that passes another number of values than its row describes is a
// fault of the library: refused before anything is sent or written.
int Query(const Row& row, std::initializer_list<int> inputs, std::initializer_list<Out> outs) {
  if (inputs.size() != row.argCount || SlicesWanted(outs) != row.sliceCount) return RESULT_FAILED;
  Transaction t(row);
  // The order of the checks decides which error the caller sees: with the link closed, a bad
  // argument still gives RESULT_NOT_CONNECTED.
  int result = t.CheckLink();
  if (result == RESULT_OK) result = CheckArgs(row, inputs);
  if (result == RESULT_OK) result = CheckOuts(outs);
  if (result != RESULT_OK) return result;

  SlotContent reply;
  result = Exchange(row, inputs, &reply);
  // The caller's variables are written only after a good reply and keep their values on any
  // failure.
  if (result == RESULT_OK) WriteOuts(row, reply.bytes, outs);
  return result;
}

int Set(const Row& row, std::initializer_list<int> args) {
  if (args.size() != row.argCount) return RESULT_FAILED;
  Transaction t(row);
  int result = t.CheckLink();
  if (result == RESULT_OK) result = CheckArgs(row, args);
  if (result != RESULT_OK) return result;

  SlotContent reply;
  return Exchange(row, args, &reply);
}

}  // namespace kavrel
