// The debug trace: frames sent and received and the link's set-up, written to
// the process's standard output while the link is open (Connect to Disconnect).
#pragma once

#include <string>

namespace kavrel {

void SetTraceEnabled(bool enabled);
bool TraceEnabled();

// Writes the text in one piece, only while tracing is on.
void TraceText(const std::string& text);

// printf-style; the text is formatted only while tracing is on.
void TracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kavrel
