// SPDX-License-Identifier: MIT
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

namespace kavreld {

namespace {

// Starts a child with posix_spawn after packing the request into the C forms it takes: signal and
// group attributes, file actions for the standard streams, and null-terminated pointer arrays.
// Those arrays borrow the request's strings, so the request must stay unchanged until the spawn
// returns.
std::vector<char*> Pointers(const std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (const std::string& word : words) pointers.push_back(const_cast<char*>(word.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

pid_t SpawnInOwnGroup(const SpawnRequest& request, int* error) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // Group 0 makes the child's own pid its group id, so a signal sent to the negative pid reaches
  // the child and the descendants that stay in its group.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (request.output >= 0) posix_spawn_file_actions_adddup2(&files, request.output, STDOUT_FILENO);
  if (request.errors >= 0) posix_spawn_file_actions_adddup2(&files, request.errors, STDERR_FILENO);
  const std::vector<char*> argv = Pointers(request.argv);
  const std::vector<char*> envp = Pointers(request.environment);
  // An empty list stands for inheritance, so a request cannot ask for a child with no variables.
  char* const* environment = request.environment.empty() ? environ : envp.data();
  pid_t pid = -1;
  const bool searchPath = request.argv[0].find('/') == std::string::npos;
  *error = searchPath ? posix_spawnp(&pid, argv[0], &files, &attributes, argv.data(), environment)
                     : posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), environment);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  return *error == 0 ? pid : -1;
}

}  // namespace kavreld
