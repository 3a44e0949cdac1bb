// SPDX-License-Identifier: MIT
#include "raw_client.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "instant_responder.h"

namespace kavrel::bench {

// Also releases the descriptor when Open got past open() but then failed on the terminal settings.
RawClient::~RawClient() {
  if (fd_ >= 0) close(fd_);
}

bool RawClient::Open(const std::string& path) {
  fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return false;
  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) return false;
  cfmakeraw(&tio);
  // VMIN 1 with VTIME 0 makes read() block until at least one byte is there, with no timeout.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  return tcsetattr(fd_, TCSANOW, &tio) == 0;
}

bool RawClient::RoundTrip() {
  const Bytes& request = McuVersionRequest();
  if (write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return false;
  return ReadFrame();
}

bool RawClient::ReadFrame() {
  uint8_t frame[64];
  size_t got = 0;
  // A read may return only part of the frame, so pieces are gathered until the reply's length is
  // reached.
  while (got < McuVersionReply().size()) {
    const ssize_t n = read(fd_, frame + got, sizeof frame - got);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace kavrel::bench
