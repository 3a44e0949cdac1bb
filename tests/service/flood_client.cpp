// SPDX-License-Identifier: MIT
// A client that sends one request over and over, as a hostile local user
// would, reading and dropping whatever comes back.
//
//   flood_client SOCKET COUNT BYTE...   the request packet in hexadecimal
//                                       (its checksum is added), sent COUNT
//                                       times (0: until kavreld closes the
//                                       connection)
//
// Prints "replies N" when it stops: after COUNT, once nothing has come back
// for a second, or when kavreld closed the connection, then "closed" in
// that case.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame.h"
#include "frame_reader.h"

namespace {

constexpr int kQuietMs = 1000;

using Bytes = std::vector<uint8_t>;

Bytes FrameOf(Bytes packet) {
  packet.push_back(kavrel::Crc8(packet.data(), packet.size()));
  Bytes frame(kavrel::MaxFrameSize(packet.size()));
  frame.resize(kavrel::EncodeFrame(frame.data(), packet.data(), packet.size()));
  return frame;
}

int Connect(const char* path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class Replies {
 public:
  // False when kavreld closed the connection.
  bool Read(int fd) {
    uint8_t block[4096];
    const ssize_t n = ::recv(fd, block, sizeof block, MSG_DONTWAIT);
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    if (n == 0) return false;
    for (ssize_t i = 0; i < n; ++i) {
      if (reader_.Feed(block[i], trace_) == kavrel::FrameReader::kPacket) ++count_;
      trace_.clear();
    }
    return true;
  }
  long count() const { return count_; }

 private:
  kavrel::FrameReader reader_;
  std::string trace_;
  long count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: flood_client SOCKET COUNT BYTE...\n");
    return 2;
  }
  const long count = std::atol(argv[2]);
  Bytes packet;
  for (int i = 3; i < argc; ++i) packet.push_back(static_cast<uint8_t>(std::strtoul(argv[i], nullptr, 16)));
  const Bytes frame = FrameOf(packet);
  const int fd = Connect(argv[1]);
  if (fd < 0) return std::fprintf(stderr, "cannot connect to %s: %s\n", argv[1], std::strerror(errno)), 1;

  Replies replies;
  long sent = 0;
  size_t offset = 0;  // into the frame being sent
  bool open = true;
  while (open) {
    const bool sending = count == 0 || sent < count;
    pollfd pfd{fd, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
    const int ready = ::poll(&pfd, 1, sending ? -1 : kQuietMs);
    if (ready == 0) break;  // all sent and a quiet second
    if (pfd.revents & (POLLIN | POLLHUP | POLLERR)) open = replies.Read(fd);
    if (open && sending && (pfd.revents & POLLOUT)) {
      const ssize_t n = ::send(fd, frame.data() + offset, frame.size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno != EAGAIN && errno != EINTR) open = false;
      if (n > 0 && (offset += static_cast<size_t>(n)) == frame.size()) {
        offset = 0;
        ++sent;
      }
    }
  }
  std::fprintf(stderr, "replies %ld\n", replies.count());
  if (!open) std::fprintf(stderr, "closed\n");
  ::close(fd);
  return 0;
}
