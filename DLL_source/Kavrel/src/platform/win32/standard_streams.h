// The run-time library's standard streams and the process's console.
#pragma once

namespace kavrel::platform {

// Re-opens standard output on "CONOUT$" and standard input on "CONIN$", so the
// trace reaches the console that the host opened for the process. A stream is
// re-opened only when its console device opens: without a console the host's
// own streams stay as they are (re-opening would close them for good).
void ReattachStandardStreams();

}  // namespace kavrel::platform
