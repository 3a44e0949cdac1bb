// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Kavrel.h"
#include "bench.h"
#include "stats.h"
#include "thread_probe.h"

namespace kavrel::bench {

// Gives the measurements a library session, a redirected standard output and helpers for table
// cells. LinkSession and StdoutTo each tie a process-wide state to an object's lifetime, the
// library's connection and descriptor 1.
bool LibraryGetMCUVersion() {
  int version = 0;
  return GetMCUVersion(&version) == RESULT_OK;
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Verdict(bool met) { return met ? "met" : "missed"; }

Row FailedRow(const std::string& measure, const std::string& why) {
  return {measure, "not measured: " + why, "", "", "", "missed"};
}

LinkSession::LinkSession(const std::string& port) {
  ::setenv("KAVREL_SERIAL_PORT", port.c_str(), 1);
  // The receiver is told apart as the thread that Connect added, so this list must be taken before
  // the call.
  const std::vector<pid_t> before = ThreadIds();
  connected_ = Connect() == RESULT_OK;
  if (connected_) receiver_ = NewThread(before, ThreadIds());
}

LinkSession::~LinkSession() {
  if (connected_) Disconnect();
}

double LinkSession::TimedDisconnect() {
  const auto start = Clock::now();
  Disconnect();
  const auto end = Clock::now();
  // Keeps the destructor from disconnecting a second time.
  connected_ = false;
  return MicrosBetween(start, end);
}

StdoutTo::StdoutTo(const char* path, int flags) : saved_(dup(STDOUT_FILENO)) {
  // Text still buffered must leave before descriptor 1 changes, or it would end up in the new
  // target.
  std::fflush(stdout);
  const int fd = open(path, flags | O_CLOEXEC);
  if (fd >= 0) {
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
}

StdoutTo::~StdoutTo() {
  if (saved_ < 0) return;
  dup2(saved_, STDOUT_FILENO);
  close(saved_);
}

}  // namespace kavrel::bench
