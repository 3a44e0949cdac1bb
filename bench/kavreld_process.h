// SPDX-License-Identifier: MIT
// kavreld as the benchmarks run it: a child process on a line, its sockets
// and log in a directory of its own, with the configuration's defaults.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace kavrel::bench {

// Starts the program with standard output and error appended to `output`
// and the descriptor pairs (from, to) passed on; -1 when it cannot start.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::pair<int, int>>& fds,
            const std::string& output);

// SIGTERM, and waits for the process to end.
void Stop(pid_t pid);

class Service {
 public:
  Service() = default;
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Starts kavreld on the device; true once it has opened it.
  bool Start(const std::string& device);

  std::string Socket() const { return dir_ + "/k.sock"; }
  std::string ReadOnlySocket() const { return dir_ + "/ro.sock"; }
  std::string Log() const;
  pid_t pid() const { return pid_; }

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

}  // namespace kavrel::bench
