// SPDX-License-Identifier: MIT
// Where the trace goes.
#pragma once

#include <cstddef>

namespace kavrel::platform {

// Writes the bytes to the process's standard output in as few system calls as
// the OS allows (one, for anything a frame produces). Never closes or reopens
// the stream; errors are ignored (a host without an output loses the trace).
void WriteConsole(const char* data, size_t len);

// Connect's first step where the host's console must be attached to the
// standard streams for the trace to show (Windows: standard output re-opened on
// "CONOUT$", standard input on "CONIN$"; elsewhere nothing to do).
void AttachTraceConsole();

}  // namespace kavrel::platform
