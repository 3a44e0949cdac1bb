// SPDX-License-Identifier: MIT
#include "platform/posix/unix_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kavrel::platform {

// Lets a Unix stream socket stand in for a device descriptor. A path is tested before anything is
// opened, an open descriptor is tested by its own type, and writes work on both kinds.
bool NamesUnixSocket(const char* path) {
  struct stat status {};
  return ::stat(path, &status) == 0 && S_ISSOCK(status.st_mode);
}

bool IsUnixSocket(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

int ConnectUnixSocket(const char* path, int* fd) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Equality is refused too, because strcpy also needs room for the terminating null.
  if (std::strlen(path) >= sizeof address.sun_path) return ENAMETOOLONG;
  std::strcpy(address.sun_path, path);
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return errno;
  int result;
  do {
    result = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  // Non-blocking only once connected: the receiver and the writer expect it.
  if (result != 0 || ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK) != 0) {
    // Saved first, since close() may overwrite errno.
    const int error = errno;
    ::close(s);
    return error;
  }
  *fd = s;
  return 0;
}

ssize_t WriteNoSignal(int fd, const void* data, size_t len) {
  const ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL);
  // ENOTSOCK means the descriptor is a device, so plain write() takes over; other errors return
  // with errno intact for the caller.
  if (n >= 0 || errno != ENOTSOCK) return n;
  return ::write(fd, data, len);
}

}  // namespace kavrel::platform
