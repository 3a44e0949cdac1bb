// SPDX-License-Identifier: MIT
// The floor of what the library does, with no library in between: plain
// blocking calls on a pty. A round trip writes GetMCUVersion's request and
// reads its 7-byte reply back; a frame read waits for one 7-byte frame.
#pragma once

#include <string>

namespace kavrel::bench {

class RawClient {
 public:
  RawClient() = default;
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // Opens the device in raw mode; false when it cannot be opened.
  bool Open(const std::string& path);
  // One request and its whole reply; false when the line failed.
  bool RoundTrip();
  // Blocks until one 7-byte frame has come; false when the line failed.
  bool ReadFrame();

 private:
  int fd_ = -1;
};

}  // namespace kavrel::bench
