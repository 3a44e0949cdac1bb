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
  // Called once on the loop's thread: RESULT_OK with the reply packet, or
  // RESULT_TIMEOUT / RESULT_WRITE_FAILED / RESULT_NOT_CONNECTED with none.
  using Done = std::function<void(int result, const kavrel::Packet* reply)>;

  virtual ~LineAccess() = default;
  virtual void SubmitLowPriority(std::vector<uint8_t> frame, int timeoutMs, Done done) = 0;
};

}  // namespace kavreld::telemetry
