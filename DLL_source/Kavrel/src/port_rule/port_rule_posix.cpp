// SPDX-License-Identifier: MIT
// The rule's places and probes on Linux, where kavreld shares the controller.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/unix_socket.h"
#include "port_rule.h"

namespace kavrel::port_rule {

namespace {

// What a look tells without connecting (kavreld would count a connection as
// one more client): a socket closed to the user refuses it; anything else
// only has to be there.
int LookAt(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno;
  if (S_ISSOCK(info.st_mode) && ::access(path.c_str(), W_OK) != 0) return errno;
  return 0;
}

}  // namespace

const PortPlaces& DefaultPlaces() {
  static const PortPlaces places{"/run/kavrel/kavreld.sock", "/run/kavrel/kavreld-ro.sock", "/dev/ttyS5"};
  return places;
}

PortChoice FindPort(const PortPlaces& places) { return ChoosePort(LookAt, places); }

int ConnectProbe(const std::string& path) {
  int fd = -1;
  const int error = platform::ConnectUnixSocket(path.c_str(), &fd);
  if (error == 0) ::close(fd);
  return error;
}

void NamePort(const std::string& path) { ::setenv(kPortVariable, path.c_str(), 1); }

}  // namespace kavrel::port_rule
