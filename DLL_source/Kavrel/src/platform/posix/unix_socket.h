// SPDX-License-Identifier: MIT
// The service's side of the port: a Unix stream socket in place of the device.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace kavrel::platform {

bool NamesUnixSocket(const char* path);
bool IsUnixSocket(int fd);

// Connects to the stream socket at path and leaves the descriptor non-blocking
// and close-on-exec. Returns 0 and sets *fd, or the system error code.
int ConnectUnixSocket(const char* path, int* fd);

// write() that never raises SIGPIPE when the far end of a socket has gone: the
// host process must not die because the service stopped.
ssize_t WriteNoSignal(int fd, const void* data, size_t len);

}  // namespace kavrel::platform
