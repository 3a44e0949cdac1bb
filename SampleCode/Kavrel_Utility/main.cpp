// SPDX-License-Identifier: MIT
// Kavrel_Utility: the controller's configuration program. The library's trace
// goes to standard output, unbuffered, when that is a terminal or when
// --trace is given (trace_choice.h).
#include <unistd.h>

#include <cstdio>

#include "kavrel_utility.h"
#include "trace_choice.h"

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  kavrel::ui::ChooseTrace(kavrel::ui::TraceAsked(argc, argv), isatty(STDOUT_FILENO) != 0);
  CKavrel_UtilityApp theApp(argc, argv);
  return theApp.InitInstance();
}
