// SPDX-License-Identifier: MIT
// Starting the programs kavreld runs (event programs, kavrelctl for the
// profiles): each in a process group of its own, with default signal handling
// and an empty signal mask (kavreld's blocks the signals its loop reads), and
// no standard input.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kavreld {

struct SpawnRequest {
  std::vector<std::string> argv;         // argv[0] an absolute path, or a name looked up in PATH
  std::vector<std::string> environment;  // empty: kavreld's own
  int output = -1;                       // standard output and error; -1: kavreld's own
  int errors = -1;
};

// The child's pid, or -1 with the reason in *error (an errno value).
pid_t SpawnInOwnGroup(const SpawnRequest& request, int* error);

}  // namespace kavreld
