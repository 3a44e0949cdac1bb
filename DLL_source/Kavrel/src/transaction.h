// The command transaction and the two shapes every export takes: a query
// (inputs sent as data, reply bytes decoded into out-parameters) and a setting
// (arguments packed into data bytes, the acknowledgement returned).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "slots.h"

namespace kavrel {

struct Range {
  int lo;
  int hi;
  bool Contains(int v) const { return v >= lo && v <= hi; }
};

// A value cut out of the reply's data bytes: `bits` bits from bit `shift` of the
// byte at `byte` (16 bits: two bytes, low byte first), optionally inverted (a
// one-bit flag), sign-extended, and multiplied by `scale`.
struct Field {
  enum Kind : uint8_t { kUnsigned, kSigned, kInverted };
  uint8_t byte;
  uint8_t shift;
  uint8_t bits;
  Kind kind;
  int scale;
};

constexpr Field Byte(uint8_t byte) { return {byte, 0, 8, Field::kUnsigned, 1}; }
constexpr Field SignedByte(uint8_t byte) { return {byte, 0, 8, Field::kSigned, 1}; }
constexpr Field Word(uint8_t byte, int scale = 1) { return {byte, 0, 16, Field::kUnsigned, scale}; }
constexpr Field SignedWord(uint8_t byte) { return {byte, 0, 16, Field::kSigned, 1}; }
constexpr Field Bit(uint8_t shift) { return {0, shift, 1, Field::kUnsigned, 1}; }
constexpr Field InvertedBit(uint8_t shift) { return {0, shift, 1, Field::kInverted, 1}; }
constexpr Field Bits(uint8_t shift, uint8_t bits) { return {0, shift, bits, Field::kUnsigned, 1}; }

int DecodeField(const Field& field, const uint8_t* bytes);

// A caller's out-parameter: an int (one field), or `count` raw bytes (one
// field each).
struct Out {
  Out(int* p) : n(p) {}  // NOLINT: implicit, so exports pass their pointers as they are
  Out(unsigned char* p, uint8_t byteCount = 1) : by(p), count(byteCount) {}  // NOLINT
  bool IsNull() const { return n == nullptr && by == nullptr; }
  int* n = nullptr;
  unsigned char* by = nullptr;
  uint8_t count = 1;
};

// An argument placed into the request's data: the value (inverted for a
// one-bit flag when `invert`) shifted to `shift` in data byte `byte`.
struct Arg {
  Range range;
  uint8_t byte;
  uint8_t shift;
  bool invert;
};

constexpr Arg Flag(uint8_t shift) { return {{0, 1}, 0, shift, false}; }
constexpr Arg WholeByte(int lo, int hi, uint8_t byte = 0) { return {{lo, hi}, byte, 0, false}; }

constexpr size_t kMaxFields = 5;
constexpr size_t kMaxArgs = 5;
constexpr size_t kMaxData = 3;

struct QuerySpec {
  SlotId slot;
  uint8_t inputCount;         // inputs come first and are sent as data bytes
  Range inputs[1];
  uint8_t fieldCount;
  Field fields[kMaxFields];
};

struct SettingSpec {
  SlotId slot;
  uint8_t dataLen;
  uint8_t base[kMaxData];     // fixed data bytes the arguments are OR-ed into
  uint8_t argCount;
  Arg args[kMaxArgs];
};

// Shape helpers shared by the main-board and battery-module families.
// First failing input gives RESULT_OUT_OF_RANGE, first null out RESULT_NULL_ARGUMENT.
int CheckRanges(const Range* ranges, std::initializer_list<int> values);
int CheckOuts(std::initializer_list<Out> outs);
int CheckArgs(const Arg* args, std::initializer_list<int> values);
void PackArgs(uint8_t dataLen, const uint8_t* base, const Arg* args, std::initializer_list<int> values,
              uint8_t* data);
void WriteOuts(const Field* fields, const uint8_t* bytes, std::initializer_list<Out> outs);

// Sends the request of `slot` with the data bytes and waits for the reply.
// The caller holds LibraryLock, has reset the slot and made its checks.
// Returns RESULT_WRITE_FAILED, RESULT_TIMEOUT or the slot's status; *reply holds
// the slot's content when the wait succeeded.
int Transact(SlotId slot, const uint8_t* data, size_t len, int waitMs, SlotContent* reply);

// Takes the lock, resets the slot and checks the link: RESULT_OK to go on.
class Transaction {
 public:
  explicit Transaction(SlotId slot);
  int Begin() const;

 private:
  std::lock_guard<std::recursive_mutex> guard_;
};

int Query(const QuerySpec& spec, std::initializer_list<int> inputs, std::initializer_list<Out> outs);
int Set(const SettingSpec& spec, std::initializer_list<int> args);

}  // namespace kavrel
