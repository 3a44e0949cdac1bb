// SPDX-License-Identifier: MIT
/* A customer's program, built against the installed library: it checks the
 * library's version, then reads the controller's firmware version.
 *   consumer EXPECTED_LIBRARY_VERSION
 * prints "firmware N" on standard error (the library's trace may use
 * standard output). */
#include <stdio.h>
#include <string.h>

#include "Kavrel.h"

int main(int argc, char **argv) {
  int major = -1;
  int minor = -1;
  char version[32];
  Get_DLL_Version(&major, &minor);
  snprintf(version, sizeof version, "%d.%d", major, minor);
  if (argc != 2 || strcmp(version, argv[1]) != 0) {
    fprintf(stderr, "consumer: library version %s, expected %s\n", version, argc == 2 ? argv[1] : "?");
    return 1;
  }
  if (Connect() != RESULT_OK) {
    fprintf(stderr, "consumer: Connect failed\n");
    return 1;
  }
  int firmware = -1;
  const int result = GetMCUVersion(&firmware);
  Disconnect();
  if (result != RESULT_OK) {
    fprintf(stderr, "consumer: GetMCUVersion returned %d\n", result);
    return 1;
  }
  fprintf(stderr, "firmware %d\n", firmware);
  return 0;
}
