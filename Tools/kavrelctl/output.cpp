// SPDX-License-Identifier: MIT
#include "output.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cerrno>

namespace kavrelctl {

namespace {

// Descriptor 1 until SeparateTraceFromOutput stores its duplicate here. Atomic, because monitor's
// callbacks print from library threads.
std::atomic<int> g_output{STDOUT_FILENO};
std::atomic<bool> g_closed{false};

bool WriteAll(int fd, const std::string& text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    // write may take only part of the text, so the loop goes on from where it stopped. A result of
    // 0 counts as failure, or the loop might never end.
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void SeparateTraceFromOutput(bool showTrace) {
  // A library that honours KAVREL_TRACE then writes no trace at all.
  if (!showTrace) ::setenv("KAVREL_TRACE", "0", 1);
  // The copy must be taken before dup2 replaces descriptor 1. The minimum of 3 keeps it clear of
  // the standard streams.
  const int output = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (output < 0) return;  // no standard output at all: nothing to keep apart
  g_output = output;
  const int sink = showTrace ? STDERR_FILENO : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (sink >= 0) ::dup2(sink, STDOUT_FILENO);
  // With showTrace the sink is standard error itself, which must stay open.
  if (sink > STDERR_FILENO) ::close(sink);
}

void Print(const std::string& text) {
  if (g_closed) return;
  if (!WriteAll(g_output, text)) g_closed = true;
}

bool OutputClosed() { return g_closed; }

void PrintError(const std::string& text) { WriteAll(STDERR_FILENO, "kavrelctl: " + text + "\n"); }

void PrintJson(const Json& document) {
  Print(document.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n");
}

}  // namespace kavrelctl
