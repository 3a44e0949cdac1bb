// SPDX-License-Identifier: MIT
// The debug trace: frames sent and received and the link's set-up, written from
// Connect to Disconnect where KAVREL_TRACE says: unset, to the process's
// standard output; "0", nowhere; anything else, appended to the file it names.
#pragma once

#include <string>

namespace kavrel {

// `setting` is KAVREL_TRACE's value (null when unset). Ends a trace already
// running first. True when the trace goes to the standard output.
bool StartTrace(const char* setting);
void StopTrace();
bool TraceEnabled();

// Writes the text in one piece, only while tracing is on.
void TraceText(const std::string& text);

// printf-style; the text is formatted only while tracing is on.
void TracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kavrel
