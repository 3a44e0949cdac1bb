// SPDX-License-Identifier: MIT
// The bytes a client sends to kavreld, through the real client path: the
// socket, the frame reader, the request checks and the arbiter, with a line
// that records what would reach the device and answers every request. The
// first input byte picks the socket (bit 0: read-only); the rest is sent.
//
// Checked: only requests some reply would be routed to reach the line, the
// read-only socket lets through only what the controller's command bytes
// call a read (controller_reads.h), and one transaction is on the line at a
// time.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "arbiter.h"
#include "clients.h"
#include "controller_reads.h"
#include "frame.h"
#include "frame_reader.h"
#include "log.h"
#include "protocol.h"

namespace {

using kavreld::Bytes;

class RecordingLine : public kavreld::Line {
 public:
  bool IsOpen() const override { return true; }
  bool Send(const Bytes& frame) override {
    if (waiting) __builtin_trap();  // a second transaction while one is on the line
    sent.push_back(frame);
    waiting = true;
    return true;
  }
  std::vector<Bytes> sent;
  bool waiting = false;
};

int Listener() {
  static const int fd = [] {
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "kavreld-fuzz-" + std::to_string(::getpid());
    name.copy(address.sun_path + 1, sizeof address.sun_path - 2);  // abstract: no file
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(s, 4) != 0) __builtin_trap();
    return s;
  }();
  return fd;
}

int Connect() {
  sockaddr_un address{};
  socklen_t length = sizeof address;
  ::getsockname(Listener(), reinterpret_cast<sockaddr*>(&address), &length);
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(s, reinterpret_cast<sockaddr*>(&address), length) != 0) __builtin_trap();
  return s;
}

// Decodes a frame the line got; traps unless kavreld may send it.
void CheckSent(const Bytes& frame, bool readOnly, Bytes* packet) {
  kavrel::FrameReader reader;
  std::string trace;
  kavrel::FrameReader::Result result = kavrel::FrameReader::kMore;
  for (const uint8_t byte : frame) result = reader.Feed(byte, trace);
  if (result != kavrel::FrameReader::kPacket) __builtin_trap();
  const kavreld::Received received{reader.packet(), reader.bytes(), reader.length()};
  const kavreld::RequestInfo info = kavreld::ClassifyRequest(received);
  if (info.kind == kavreld::RequestKind::kUnroutable) __builtin_trap();
  if (readOnly && !fuzz::MayForwardReadOnly(reader.bytes(), reader.length() - 1)) __builtin_trap();
  packet->assign(reader.bytes(), reader.bytes() + reader.length());
}

// Runs the loop until nothing is left to do.
void RunUntilIdle(sd_event* loop) {
  while (sd_event_run(loop, 0) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  kavreld::SetLogLevel(LOG_ERR);
  const bool readOnly = (data[0] & 1) != 0;
  sd_event* loop = nullptr;
  if (sd_event_new(&loop) < 0) return 0;
  {
    RecordingLine line;
    kavreld::Arbiter arbiter(loop, line);
    kavreld::LogLimiter logs(loop);
    kavreld::Clients clients(loop, arbiter, logs);
    arbiter.AddObserver(&clients);

    const int client = Connect();
    clients.AcceptFrom(Listener(), readOnly);
    size_t offset = 1;
    size_t answered = 0;
    while (offset < size || answered < line.sent.size()) {
      if (offset < size) {
        const ssize_t n = ::send(client, data + offset, size - offset, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) offset += static_cast<size_t>(n);
        if (n < 0 && errno != EAGAIN) offset = size;  // kavreld closed the connection
        if (offset >= size) ::shutdown(client, SHUT_WR);
      }
      RunUntilIdle(loop);
      // Answer the transaction on the line with its acknowledgement: the next
      // request goes out.
      while (answered < line.sent.size()) {
        Bytes request;
        CheckSent(line.sent[answered++], readOnly, &request);
        uint8_t reply[] = {request[0], request[1], request[2], 1, 0};
        reply[4] = kavrel::Crc8(reply, 4);
        line.waiting = false;
        arbiter.OnPacket({{reply[0], reply[1], reply[2], reply + 3, 1}, reply, sizeof reply});
        RunUntilIdle(loop);
      }
      // Drain what kavreld sent back, so its output limit is not the story.
      uint8_t sink[65536];
      while (::recv(client, sink, sizeof sink, MSG_DONTWAIT) > 0) {
      }
    }
    ::close(client);
    RunUntilIdle(loop);
  }
  sd_event_unref(loop);
  return 0;
}
