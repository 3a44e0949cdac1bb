// SPDX-License-Identifier: MIT
// Where the library's trace goes: standard output when it is a terminal or
// when the person asked for it with --trace; otherwise nowhere, so a launch
// from the desktop does not fill the journal. A KAVREL_TRACE already set is
// left as it is. Takes effect at the next Connect.
#pragma once

namespace kavrel::ui {

// True when argv holds --trace.
bool TraceAsked(int argc, const char* const* argv);

// Sets KAVREL_TRACE=0 unless traceAsked or stdoutIsTerminal.
void ChooseTrace(bool traceAsked, bool stdoutIsTerminal);

}  // namespace kavrel::ui
