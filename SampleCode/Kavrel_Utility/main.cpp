// Kavrel_Utility: the controller's configuration program. The library's trace
// goes to standard output, unbuffered, as the process has it.
#include <cstdio>

#include "kavrel_utility.h"

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  CKavrel_UtilityApp theApp(argc, argv);
  return theApp.InitInstance();
}
