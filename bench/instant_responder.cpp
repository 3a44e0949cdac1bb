// SPDX-License-Identifier: MIT
#include "instant_responder.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Kavrel.h"
#include "frame.h"

namespace kavrel::bench {

namespace {

// Plays the controller on a pseudo-terminal and builds the frames it needs. Start opens the
// terminal and an eventfd and then runs Serve on a thread; Stop signals the eventfd, joins the
// thread and closes both. Request and reply are encoded once and kept, so answering costs little
// more than a write.
constexpr uint8_t kMcuVersionAddress = 1;
constexpr uint8_t kMcuVersion = 3;

}  // namespace

Bytes FrameOf(Bytes packet) {
  // The checksum is taken over the unescaped packet and goes in before encoding, so that it gets
  // escaped like the other bytes.
  packet.push_back(Crc8(packet.data(), packet.size()));
  // Sized for the longest possible encoding, then cut to the length EncodeFrame returns.
  Bytes frame(MaxFrameSize(packet.size()));
  frame.resize(EncodeFrame(frame.data(), packet.data(), packet.size()));
  return frame;
}

const Bytes& McuVersionRequest() {
  static const Bytes frame = FrameOf({DEVICE_MAINBOARD, COMMAND_READ, kMcuVersionAddress});
  return frame;
}

const Bytes& McuVersionReply() {
  static const Bytes frame = FrameOf({DEVICE_MAINBOARD, COMMAND_READ, kMcuVersionAddress, kMcuVersion});
  return frame;
}

Bytes NotificationFrame(uint8_t address, uint8_t value) {
  return FrameOf({DEVICE_MAINBOARD, COMMAND_NOTIFY, address, value});
}

InstantResponder::~InstantResponder() { Stop(); }

bool InstantResponder::Start(std::string* error) {
  auto pty = sim::OpenPseudoTerminal(error);
  if (!pty) return false;
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) {
    *error = std::string("eventfd: ") + std::strerror(errno);
    // The terminal is not yet stored in pty_, so Stop could not close it later.
    sim::ClosePseudoTerminal(*pty);
    return false;
  }
  pty_ = *pty;
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void InstantResponder::Stop() {
  if (thread_.joinable()) {
    // An eventfd takes an eight-byte integer; adding 1 makes it readable and ends Serve's
    // unlimited poll.
    const uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
    thread_.join();
  }
  sim::ClosePseudoTerminal(pty_);
  if (wake_ >= 0) close(wake_);
  wake_ = -1;
}

bool InstantResponder::Write(const Bytes& bytes) const {
  return write(pty_.master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Every end byte closes a request: answer it. The frame's content is not
// checked; only GetMCUVersion is ever sent here.
void InstantResponder::Serve() {
  uint8_t block[4096];
  pollfd fds[2] = {{pty_.master, POLLIN, 0}, {wake_, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
    const ssize_t n = read(pty_.master, block, sizeof block);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i) {
      if (block[i] == kFrameEnd) Write(McuVersionReply());
    }
  }
}

}  // namespace kavrel::bench
