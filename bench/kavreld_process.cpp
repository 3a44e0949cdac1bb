// SPDX-License-Identifier: MIT
#include "kavreld_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "stats.h"

// Runs kavreld as a child process and waits until it is ready for clients. Start makes a new
// directory, spawns the program with its sockets and log in it, and polls for signs of readiness.
// The destructor ends the process before it removes the directory.
extern char** environ;

namespace kavrel::bench {

namespace {

bool Exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::pair<int, int>>& fds,
            const std::string& output) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // File actions run in the order they are added: descriptor 1 must be opened before 2 becomes a
  // copy of it.
  posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  for (const auto& [from, to] : fds) posix_spawn_file_actions_adddup2(&files, from, to);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so the first argument has to be a path to the program.
  if (posix_spawn(&pid, args[0], &files, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

void Stop(pid_t pid) {
  // To kill, 0 and negative numbers mean groups of processes, so a failed Spawn's -1 must not
  // reach it.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

Service::~Service() {
  Stop(pid_);
  if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

bool Service::Start(const std::string& device) {
  char dir[] = "/tmp/kavreld-bench-XXXXXX";
  if (::mkdtemp(dir) == nullptr) return false;
  // Set before the spawn because both socket paths are built from it.
  dir_ = dir;
  pid_ = Spawn({KAVRELD_BIN, "--device", device, "--socket", Socket(), "--read-only-socket", ReadOnlySocket(),
                "--config", "/dev/null"},
               {}, dir_ + "/kavreld.log");
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    // Both signs are required: the log's word that something is open, and the read-only socket's
    // file.
    if (Log().find(" open") != std::string::npos && Exists(ReadOnlySocket())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string Service::Log() const {
  std::ifstream log(dir_ + "/kavreld.log");
  std::stringstream text;
  text << log.rdbuf();
  return text.str();
}

}  // namespace kavrel::bench
