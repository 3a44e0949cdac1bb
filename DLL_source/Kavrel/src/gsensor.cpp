// SPDX-License-Identifier: MIT
// Main board (GetGsensorData, SetGsensorData): the accelerometer's register
// file, read and written in blocks.
#include <algorithm>
#include <cstring>

#include "routes.h"
#include "transaction.h"
#include "gsensor_rows.h"

using namespace kavrel;
using namespace kavrel::rows::gsensor;

namespace {

constexpr const Row* kRows[] = {&kGetGsensorData, &kSetGsensorData};

int CheckBlock(const Range& registers, int nRegister, const void* buffer, const Range& lengths, int nLength) {
  if (!registers.Contains(nRegister)) return RESULT_OUT_OF_RANGE;
  if (buffer == nullptr) return RESULT_NULL_ARGUMENT;
  if (!lengths.Contains(nLength)) return RESULT_OUT_OF_RANGE;
  return RESULT_OK;
}
}  // namespace

const RowList kavrel::kGsensorRows = ListOf(kRows);

extern "C" {

// A reply with fewer register bytes than asked for still succeeds and fills only
// what came; more bytes are cut to the requested length.
int GetGsensorData(int nRegister, unsigned char* byGsensorData, int nLength) {
  Transaction t(kGetGsensorData);
  int result = t.CheckLink();
  if (result == RESULT_OK) result = CheckBlock(kReadRegister, nRegister, byGsensorData, kReadLength, nLength);
  if (result != RESULT_OK) return result;

  const uint8_t request[2] = {static_cast<uint8_t>(nRegister), static_cast<uint8_t>(nLength)};
  SlotContent reply;
  result = Transact(kGetGsensorData, request, sizeof request, &reply);
  if (result == RESULT_OK) {
    const size_t n = std::min({static_cast<size_t>(reply.count), kRegisterArea, static_cast<size_t>(nLength)});
    std::memcpy(byGsensorData, reply.bytes, n);
  }
  return result;
}

int SetGsensorData(int nRegister, unsigned char* byGsensorData, int nLength) {
  Transaction t(kSetGsensorData);
  int result = t.CheckLink();
  if (result == RESULT_OK) result = CheckBlock(kWriteRegister, nRegister, byGsensorData, kWriteLength, nLength);
  if (result != RESULT_OK) return result;

  uint8_t request[2 + 64];
  request[0] = static_cast<uint8_t>(nRegister);
  request[1] = static_cast<uint8_t>(nLength);
  std::memcpy(request + 2, byGsensorData, static_cast<size_t>(nLength));
  SlotContent reply;
  return Transact(kSetGsensorData, request, 2 + static_cast<size_t>(nLength), &reply);
}
}
