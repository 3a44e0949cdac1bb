// SPDX-License-Identifier: MIT
// A local user who opens connections to a kavreld socket and holds them
// without sending a byte; the tests run it as another user with setpriv.
//
//   connection_holder SOCKET COUNT   connects COUNT times, then prints
//                                    "open N" each time the number of
//                                    connections kavreld keeps open changes;
//                                    runs until killed
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int ConnectTo(const char* path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads what waits on a connection (notifications) and closes it when kavreld
// has closed its end.
void Drain(pollfd& connection) {
  char block[4096];
  const ssize_t n = ::recv(connection.fd, block, sizeof block, MSG_DONTWAIT);
  if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR))) return;
  ::close(connection.fd);
  connection.fd = -1;  // poll ignores it from now on
}

size_t OpenCount(const std::vector<pollfd>& connections) {
  size_t open = 0;
  for (const pollfd& connection : connections) open += connection.fd >= 0 ? 1 : 0;
  return open;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: connection_holder SOCKET COUNT\n");
    return 2;
  }
  std::vector<pollfd> connections;
  for (int i = 0; i < std::atoi(argv[2]); ++i) connections.push_back({ConnectTo(argv[1]), POLLIN, 0});
  size_t shown = static_cast<size_t>(-1);
  for (;;) {
    const size_t open = OpenCount(connections);
    if (open != shown) std::fprintf(stderr, "open %zu\n", shown = open);
    if (::poll(connections.data(), connections.size(), -1) < 0 && errno != EINTR) return 1;
    for (pollfd& connection : connections) {
      if (connection.fd >= 0 && connection.revents != 0) Drain(connection);
    }
  }
}
