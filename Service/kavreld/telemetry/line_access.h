// SPDX-License-Identifier: MIT
// The poller's way onto the serial line: the arbiter queues its requests behind
// every client's, so a client waits at most for one poll transaction.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "frame_reader.h"

namespace kavreld::telemetry {

class LineAccess {
 public:
  // Called once on the loop's thread: RESULT_OK with the reply packet, or with
  // none RESULT_TIMEOUT, RESULT_WRITE_FAILED (the device is gone) or
  // RESULT_NOT_CONNECTED (the request was dropped: the service is stopping).
  using Done = std::function<void(int result, const kavrel::Packet* reply)>;

  virtual ~LineAccess() = default;
  // The packet without its checksum: device, command, address, data. done
  // never runs from inside this call.
  virtual void SubmitLowPriority(const std::vector<uint8_t>& packet, int timeoutMs, Done done) = 0;
};

}  // namespace kavreld::telemetry
