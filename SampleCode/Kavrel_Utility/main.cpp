// Kavrel_Utility: the controller's configuration program. The library's trace
// goes to standard output, unbuffered, when that is a terminal or when
// --trace is given; a launch from the desktop (output to the journal) runs
// without it. KAVREL_TRACE, when set, is left as it is.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kavrel_utility.h"

namespace {

bool TraceAsked(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--trace") == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (!TraceAsked(argc, argv) && isatty(STDOUT_FILENO) == 0) setenv("KAVREL_TRACE", "0", 0);
  CKavrel_UtilityApp theApp(argc, argv);
  return theApp.InitInstance();
}
