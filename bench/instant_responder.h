// SPDX-License-Identifier: MIT
// The far end at its fastest: a pseudo-terminal whose controller side answers
// every request frame at once with the GetMCUVersion reply (version 3). The
// library and the raw ping-pong both talk to it, so their round trips differ
// only by what lies on the client side. It also writes frames onto the line
// from the caller's thread, to time notifications from the moment they leave.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "pty.h"

namespace kavrel::bench {

using Bytes = std::vector<uint8_t>;

// F1 00 02 01 AC F2: GetMCUVersion's request, and its 7-byte reply.
const Bytes& McuVersionRequest();
const Bytes& McuVersionReply();

// The frame of a main-board notification (device 0, command 4) at the address.
Bytes NotificationFrame(uint8_t address, uint8_t value);

// The frame of a packet: its checksum added, escaped, between F1 and F2.
Bytes FrameOf(Bytes packet);

class InstantResponder {
 public:
  InstantResponder() = default;
  ~InstantResponder();
  InstantResponder(const InstantResponder&) = delete;
  InstantResponder& operator=(const InstantResponder&) = delete;

  bool Start(std::string* error);
  void Stop();
  const std::string& SlavePath() const { return pty_.slavePath; }

  // Writes the bytes onto the line now, from the calling thread.
  bool Write(const Bytes& bytes) const;

 private:
  void Serve();

  sim::PseudoTerminal pty_;
  int wake_ = -1;
  std::thread thread_;
};

}  // namespace kavrel::bench
