// SPDX-License-Identifier: MIT
#include "trace_choice.h"

#include <cstdlib>
#include <cstring>

namespace kavrel::ui {

bool TraceAsked(int argc, const char* const* argv) {
  // Skips argv[0], the program's name; only the exact word counts.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--trace") == 0) return true;
  }
  return false;
}

void ChooseTrace(bool traceAsked, bool stdoutIsTerminal) {
  // The last argument, 0, keeps setenv from overwriting an existing value.
  if (!traceAsked && !stdoutIsTerminal) setenv("KAVREL_TRACE", "0", 0);
}

}  // namespace kavrel::ui
