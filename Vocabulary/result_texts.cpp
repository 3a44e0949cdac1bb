// SPDX-License-Identifier: MIT
#include "result_texts.h"

#include "Kavrel.h"

namespace kavrel::vocabulary {

namespace {

struct ResultInfo {
  int result;
  const char* name;
  const char* meaning;
  ExitCode exitCode;
};

// Find returns the first match, so each result may appear once; the order is otherwise free.
// Several results share an exit code: a port that does not open, a failed write and a receiver
// that does not start all end as kExitNoPort.
const ResultInfo kResults[] = {
    {RESULT_OK, "RESULT_OK", "success", kExitOk},
    {RESULT_FAILED, "RESULT_FAILED", "the controller refused or failed", kExitRefused},
    {RESULT_NOT_CONNECTED, "RESULT_NOT_CONNECTED", "the port could not be opened or is busy", kExitNoPort},
    {RESULT_WRITE_FAILED, "RESULT_WRITE_FAILED", "the port did not take the request", kExitNoPort},
    {RESULT_TIMEOUT, "RESULT_TIMEOUT", "no reply", kExitNoReply},
    {RESULT_THREAD_FAILED, "RESULT_THREAD_FAILED", "the link could not start its receiver", kExitNoPort},
    {RESULT_OUT_OF_RANGE, "RESULT_OUT_OF_RANGE", "a value out of range", kExitUsage},
    {RESULT_BAD_REPLY, "RESULT_BAD_REPLY", "bad reply from the battery module", kExitBadReply},
    {RESULT_BAD_CHECKSUM, "RESULT_BAD_CHECKSUM", "bad checksum from the battery module", kExitBadReply},
    {RESULT_NULL_ARGUMENT, "RESULT_NULL_ARGUMENT", "a missing argument", kExitRefused},
};

// Null means the number is no library result but a status byte from the controller; the three
// functions below each turn that into their own fallback.
const ResultInfo* Find(int result) {
  for (const ResultInfo& info : kResults) {
    if (info.result == result) return &info;
  }
  return nullptr;
}

}  // namespace

std::string ResultName(int result) {
  const ResultInfo* info = Find(result);
  return info != nullptr ? info->name : "STATUS_BYTE";
}

// Status byte 7 is not in the table, so it reads "the controller refused (status byte 7)" and
// ExitCodeOf gives kExitRefused for it.
std::string DescribeResult(int result) {
  const ResultInfo* info = Find(result);
  if (info != nullptr) return std::string(info->meaning) + " (" + info->name + ")";
  return "the controller refused (status byte " + std::to_string(result) + ")";
}

int ExitCodeOf(int result) {
  const ResultInfo* info = Find(result);
  return info != nullptr ? info->exitCode : kExitRefused;
}

}  // namespace kavrel::vocabulary
