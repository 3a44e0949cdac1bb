// SPDX-License-Identifier: MIT
// The command transaction, and the two shapes that every row-built export
// takes: a query (arguments sent as data, reply bytes decoded into
// out-parameters) and a setting (arguments packed into data bytes, the
// acknowledgement returned).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>

#include "command_row.h"
#include "slots.h"

namespace kavrel {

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

int DecodeSlice(const Slice& slice, const uint8_t* bytes);

// The request data of a row: its fixed bytes with the arguments packed in
// (kMaxRequestData bytes at data; row.dataLen of them are sent).
void PackArgs(const Row& row, std::initializer_list<int> values, uint8_t* data);

// Holds LibraryLock for the whole transaction; a row on the line also has its
// response slot reset, before any check.
class Transaction {
 public:
  explicit Transaction(const Row& row);
  // RESULT_OK while the link is open, else RESULT_NOT_CONNECTED.
  int CheckLink() const;

 private:
  std::lock_guard<std::recursive_mutex> guard_;
};

// Sends the row's request with the data bytes and waits for its reply. The
// caller holds a Transaction and has made its checks. Returns
// RESULT_WRITE_FAILED, RESULT_TIMEOUT or the slot's status; *reply holds the
// slot's content when the wait succeeded.
int Transact(const Row& row, const uint8_t* data, size_t len, SlotContent* reply);

int Query(const Row& row, std::initializer_list<int> inputs, std::initializer_list<Out> outs);
int Set(const Row& row, std::initializer_list<int> args);

}  // namespace kavrel
