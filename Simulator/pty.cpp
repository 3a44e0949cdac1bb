// SPDX-License-Identifier: MIT
#include "pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kavrel::sim {

namespace {
// Opens a pseudo-terminal pair and closes it again. Prepare runs the system calls in order and
// stops at the first failure, where Fail records the step and the errno text; OpenPseudoTerminal
// then closes whatever had been opened so far.
bool Fail(std::string* error, const std::string& step) {
  if (error) *error = step + ": " + std::strerror(errno);
  return false;
}

bool MakeRaw(int fd, std::string* error) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return Fail(error, "tcgetattr");
  cfmakeraw(&settings);
  // CLOCAL ignores modem control lines and CREAD enables the receiver.
  settings.c_cflag |= CLOCAL | CREAD;
  cfsetispeed(&settings, B115200);
  cfsetospeed(&settings, B115200);
  if (tcsetattr(fd, TCSANOW, &settings) != 0) return Fail(error, "tcsetattr");
  return true;
}

bool Prepare(PseudoTerminal& terminal, std::string* error) {
  terminal.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (terminal.master < 0) return Fail(error, "posix_openpt");
  // grantpt and unlockpt have to come before the slave is opened below.
  if (grantpt(terminal.master) != 0) return Fail(error, "grantpt");
  if (unlockpt(terminal.master) != 0) return Fail(error, "unlockpt");
  char path[128];
  if (ptsname_r(terminal.master, path, sizeof path) != 0) return Fail(error, "ptsname");
  terminal.slavePath = path;
  terminal.slave = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal.slave < 0) return Fail(error, "open " + terminal.slavePath);
  return MakeRaw(terminal.slave, error);
}
}  // namespace

std::optional<PseudoTerminal> OpenPseudoTerminal(std::string* error) {
  PseudoTerminal terminal;
  if (!Prepare(terminal, error)) {
    ClosePseudoTerminal(terminal);
    return std::nullopt;
  }
  return terminal;
}

void ClosePseudoTerminal(PseudoTerminal& terminal) {
  if (terminal.slave >= 0) close(terminal.slave);
  if (terminal.master >= 0) close(terminal.master);
  // With -1 in both fields a second call does nothing, and cannot close a descriptor number that
  // has since been reused.
  terminal.slave = -1;
  terminal.master = -1;
}

}  // namespace kavrel::sim
