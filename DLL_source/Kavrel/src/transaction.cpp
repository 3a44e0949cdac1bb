#include "transaction.h"

#include <array>

#include "frame.h"
#include "link.h"
#include "trace.h"

namespace kavrel {

namespace {
// The largest request: a pass-through packet (header, length, inner frame and
// checksum); the largest main-board request, a G-sensor write, takes 70 bytes.
constexpr size_t kMaxPacket = 128;
}  // namespace

int DecodeField(const Field& field, const uint8_t* bytes) {
  unsigned raw = bytes[field.byte];
  if (field.bits > 8) raw |= static_cast<unsigned>(bytes[field.byte + 1]) << 8;
  raw = (raw >> field.shift) & ((1u << field.bits) - 1);
  int value = static_cast<int>(raw);
  if (field.kind == Field::kSigned && (raw & (1u << (field.bits - 1))) != 0) {
    value -= 1 << field.bits;
  }
  if (field.kind == Field::kInverted) value ^= 1;
  return value * field.scale;
}

int CheckRanges(const Range* ranges, std::initializer_list<int> values) {
  for (int v : values) {
    if (!(ranges++)->Contains(v)) return RESULT_OUT_OF_RANGE;
  }
  return RESULT_OK;
}

int CheckOuts(std::initializer_list<Out> outs) {
  for (const Out& out : outs) {
    if (out.IsNull()) return RESULT_NULL_ARGUMENT;
  }
  return RESULT_OK;
}

int CheckArgs(const Arg* args, std::initializer_list<int> values) {
  for (int v : values) {
    if (!(args++)->range.Contains(v)) return RESULT_OUT_OF_RANGE;
  }
  return RESULT_OK;
}

void PackArgs(uint8_t dataLen, const uint8_t* base, const Arg* args, std::initializer_list<int> values,
              uint8_t* data) {
  for (size_t i = 0; i < dataLen; ++i) data[i] = base[i];
  const Arg* arg = args;
  for (int v : values) {
    const int value = arg->invert ? (v ^ 1) : v;
    data[arg->byte] = static_cast<uint8_t>(data[arg->byte] | (value << arg->shift));
    ++arg;
  }
}

void WriteOuts(const Field* fields, const uint8_t* bytes, std::initializer_list<Out> outs) {
  for (const Out& out : outs) {
    if (out.n != nullptr) {
      *out.n = DecodeField(*fields++, bytes);
      continue;
    }
    for (uint8_t i = 0; i < out.count; ++i) {
      out.by[i] = static_cast<unsigned char>(DecodeField(*fields++, bytes));
    }
  }
}

int Transact(SlotId slot, const uint8_t* data, size_t len, int waitMs, SlotContent* reply) {
  const Route& route = kRoutes[slot];
  std::array<uint8_t, kMaxPacket> packet{};
  size_t n = 0;
  packet[n++] = route.device;
  packet[n++] = route.command;
  packet[n++] = route.address;
  for (size_t i = 0; i < len && n < kMaxPacket - 1; ++i) packet[n++] = data[i];
  packet[n] = Crc8(packet.data(), n);
  ++n;

  std::array<uint8_t, MaxFrameSize(kMaxPacket)> frame{};
  const size_t frameLen = EncodeFrame(frame.data(), packet.data(), n);
  TraceText(FormatWriteTrace(frame.data(), frameLen));
  if (!link::WriteFrame(frame.data(), frameLen)) return RESULT_WRITE_FAILED;

  ResponseSlot& s = Slot(slot);
  if (WaitForReply(s.event(), waitMs) != RESULT_OK) return RESULT_TIMEOUT;
  *reply = s.Take(sizeof reply->bytes);
  return reply->status;
}

Transaction::Transaction(SlotId slot) : guard_(LibraryLock()) { Slot(slot).Reset(); }

int Transaction::Begin() const { return link::IsOpen() ? RESULT_OK : RESULT_NOT_CONNECTED; }

int Query(const QuerySpec& spec, std::initializer_list<int> inputs, std::initializer_list<Out> outs) {
  Transaction t(spec.slot);
  int result = t.Begin();
  if (result == RESULT_OK) result = CheckRanges(spec.inputs, inputs);
  if (result == RESULT_OK) result = CheckOuts(outs);
  if (result != RESULT_OK) return result;

  uint8_t data[1] = {};
  size_t len = 0;
  for (int v : inputs) data[len++] = static_cast<uint8_t>(v);
  SlotContent reply;
  result = Transact(spec.slot, data, len, kReplyWaitMs, &reply);
  if (result == RESULT_OK) WriteOuts(spec.fields, reply.bytes, outs);
  return result;
}

int Set(const SettingSpec& spec, std::initializer_list<int> args) {
  Transaction t(spec.slot);
  int result = t.Begin();
  if (result == RESULT_OK) result = CheckArgs(spec.args, args);
  if (result != RESULT_OK) return result;

  uint8_t data[kMaxData] = {};
  PackArgs(spec.dataLen, spec.base, spec.args, args, data);
  SlotContent reply;
  return Transact(spec.slot, data, spec.dataLen, kReplyWaitMs, &reply);
}

}  // namespace kavrel
