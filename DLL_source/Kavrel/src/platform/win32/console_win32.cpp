// SPDX-License-Identifier: MIT
#include <windows.h>
#include <io.h>

#include <cstdio>

// windows.h maps WriteConsole to WriteConsoleA; ours is the platform function.
#undef WriteConsole

#include "platform/console.h"

namespace kavrel::platform {

namespace {

bool ConsoleDeviceOpens(const char* device) {
  const HANDLE handle = CreateFileA(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

void ReopenOnConsole(const char* device, const char* mode, FILE* stream) {
  if (ConsoleDeviceOpens(device)) std::freopen(device, mode, stream);
}

// The system handle behind the run-time library's standard output, or null
// when the host has none.
HANDLE StandardOutputHandle() {
  const int fd = _fileno(stdout);
  if (fd < 0) return nullptr;
  const intptr_t handle = _get_osfhandle(fd);
  if (handle == -1 || handle == -2) return nullptr;
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

// A stream is re-opened only when its console device opens: without a console
// the host's own streams stay as they are (re-opening would close them for good).
void AttachTraceConsole() {
  ReopenOnConsole("CONOUT$", "w+t", stdout);
  ReopenOnConsole("CONIN$", "r+t", stdin);
}

// Written straight to the handle, past the run-time library's buffer and its
// text-mode translation: the trace's bytes arrive exactly as formatted, one
// system call per piece of trace.
void WriteConsole(const char* data, size_t len) {
  const HANDLE handle = StandardOutputHandle();
  if (handle == nullptr) return;
  while (len > 0) {
    DWORD written = 0;
    const DWORD chunk = len > MAXDWORD ? MAXDWORD : static_cast<DWORD>(len);
    if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0) return;
    data += written;
    len -= written;
  }
}

}  // namespace kavrel::platform
