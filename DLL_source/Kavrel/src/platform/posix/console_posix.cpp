// SPDX-License-Identifier: MIT
#include <cerrno>
#include <unistd.h>

#include "platform/console.h"

namespace kavrel::platform {

// Repeats write() because it may take only part: if 3 of 10 bytes go out, the loop continues with
// the remaining 7.
void WriteConsole(const char* data, size_t len) {
  while (len > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    len -= static_cast<size_t>(n);
  }
}

void AttachTraceConsole() {}

}  // namespace kavrel::platform
