// SPDX-License-Identifier: MIT
// The poller's line access straight onto a simulator's pseudo-terminal, on an
// sd-event loop: one request at a time, the library's time-outs, and every
// notification handed to a callback. It stands where kavreld's arbiter stands,
// so the telemetry parts can be tested against the simulated controller alone.
#pragma once

#include <systemd/sd-event.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>

#include "frame_reader.h"
#include "line_access.h"

namespace telemetry_test {

class SimLine : public kavreld::telemetry::LineAccess {
 public:
  using Notification = std::function<void(const kavrel::Packet&)>;

  SimLine(sd_event* loop, const std::string& devicePath, Notification onNotification);
  ~SimLine() override;

  void SubmitLowPriority(const std::vector<uint8_t>& packet, int timeoutMs, Done done) override;
  size_t submitted() const { return submitted_; }

 private:
  struct Pending {
    std::vector<uint8_t> frame;
    int timeoutMs;
    Done done;
  };
  static int OnReadable(sd_event_source*, int fd, uint32_t, void* self);
  static int OnTimeout(sd_event_source*, uint64_t, void* self);
  void SendNext();
  void Finish(int result, const kavrel::Packet* reply);

  sd_event* loop_;
  int fd_;
  Notification onNotification_;
  sd_event_source* io_ = nullptr;
  sd_event_source* timer_ = nullptr;
  kavrel::FrameReader reader_;
  std::deque<Pending> queue_;
  bool busy_ = false;
  size_t submitted_ = 0;
};

// The frame of a packet given without its checksum.
std::vector<uint8_t> FrameOf(std::vector<uint8_t> packet);

// Runs the loop until the check holds or the limit passes.
bool RunUntil(sd_event* loop, const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace telemetry_test
