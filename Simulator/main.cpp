// SPDX-License-Identifier: MIT
// kavrel-sim [--link PATH] [--baud N] [--help]
// Serves the simulated controller on a pseudo-terminal, prints the slave path
// on the first line, then answers control lines from standard input until
// end of input, SIGINT or SIGTERM.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "registry.h"
#include "simulator.h"

namespace {
using kavrel::sim::Options;
using kavrel::sim::Simulator;

// Turns the command line into options, starts the simulator and passes it control lines from
// standard input until told to stop. Helpers report failures as text through an error pointer, and
// Fail prints that text and supplies the exit status. Run owns the simulator, the signal
// descriptor and the buffer of unfinished input, and calls ServeInput once per wake-up until it
// returns false. Signals must be blocked before the simulator starts, and the link is made only
// once the slave path is known.
constexpr long kMaxBaud = 10000000;
const char kUsage[] = "usage: kavrel-sim [--link PATH] [--baud N] [--help]";

struct Arguments {
  std::string link;
  Options options;
  bool help = false;
};

// Returns the exit status 1 so that callers can report and leave in one statement.
int Fail(const std::string& message) {
  std::cerr << "kavrel-sim: " << message << std::endl;
  return 1;
}

// On failure returns nothing and fills error. A repeated option overrides the earlier one, and
// parsing goes on after --help, so a bad argument later still fails.
std::optional<Arguments> ParseArguments(int argc, char** argv, std::string* error) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // An option that needs a value but stands last matches no branch with hasValue and ends up as
    // an unexpected argument.
    const bool hasValue = i + 1 < argc;
    if (option == "--help") {
      arguments.help = true;
    } else if (option == "--link" && hasValue) {
      arguments.link = argv[++i];
    } else if (option == "--baud" && hasValue) {
      const auto baud = kavrel::sim::ParseNumber(argv[++i], 1, kMaxBaud);
      if (!baud) {
        *error = "--baud needs a rate of 1.." + std::to_string(kMaxBaud);
        return std::nullopt;
      }
      // The limit kMaxBaud fits an int, so the narrowing loses nothing.
      arguments.options.baud = static_cast<int>(*baud);
    } else {
      *error = "unexpected argument " + option + " (" + kUsage + ")";
      return std::nullopt;
    }
  }
  return arguments;
}

// Points link at target, replacing an old symbolic link but never a file.
bool MakeLink(const std::string& link, const std::string& target, std::string* error) {
  struct stat status {};
  // lstat looks at the link itself, so a dangling link is also found and replaced. If lstat fails,
  // usually because nothing is there, symlink below reports any real problem.
  if (lstat(link.c_str(), &status) == 0) {
    if (!S_ISLNK(status.st_mode)) {
      *error = "refusing to replace " + link + ": not a symbolic link";
      return false;
    }
    if (unlink(link.c_str()) != 0) {
      *error = "cannot remove old link " + link + ": " + std::strerror(errno);
      return false;
    }
  }
  if (symlink(target.c_str(), link.c_str()) != 0) {
    *error = "cannot create link " + link + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// Removes the link only while it still points at our terminal.
void RemoveLink(const std::string& link, const std::string& target) {
  char pointsAt[4096];
  // readlink adds no terminator, so one byte is kept free for it.
  const ssize_t n = readlink(link.c_str(), pointsAt, sizeof pointsAt - 1);
  if (n < 0) return;
  pointsAt[n] = '\0';
  // Another process may have pointed the link elsewhere in the meantime; then it is left alone.
  if (target == pointsAt) unlink(link.c_str());
}

// Answers every complete line of input; false at end of input or on a signal.
bool ServeInput(Simulator& simulator, int signalFd, std::string& pending) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signalFd, POLLIN, 0}};
  // Waits without a time limit. An interrupted wait returns true so that the caller simply tries
  // again.
  if (poll(fds, 2, -1) < 0) return errno == EINTR;
  // Checked before the input, so a signal ends the loop even when lines are waiting.
  if (fds[1].revents & POLLIN) return false;
  // A closed pipe may report only POLLHUP, so that must lead to the read too, which then returns 0
  // and ends the loop.
  if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return true;
  char block[4096];
  const ssize_t n = read(STDIN_FILENO, block, sizeof block);
  if (n <= 0) return n < 0 && errno == EINTR;
  pending.append(block, static_cast<size_t>(n));
  // A read may end in mid-line, so the rest stays in pending for the next call: "ab\ncd" answers
  // "ab" and keeps "cd". The erase sits in the loop header so that skipped blank lines are removed
  // as well.
  for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
    const std::string line = pending.substr(0, end);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    // endl flushes, so a program reading through a pipe gets each answer at once.
    std::cout << simulator.Command(line) << std::endl;
  }
  return true;
}

int Run(const Arguments& arguments) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Blocked before the serving thread starts, so only the signal descriptor sees them.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // With SIGPIPE ignored, writing to a closed output fails with an error instead of killing the
  // process.
  signal(SIGPIPE, SIG_IGN);
  const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
  if (signalFd < 0) return Fail(std::string("signalfd: ") + std::strerror(errno));

  Simulator simulator(arguments.options);
  std::string error;
  if (!simulator.Start(&error)) return Fail(error);
  if (!arguments.link.empty() && !MakeLink(arguments.link, simulator.SlavePath(), &error)) {
    return Fail(error);
  }
  // Printed after the link is made, so whoever waits for this line can already use the link.
  std::cout << simulator.SlavePath() << std::endl;

  std::string pending;
  while (ServeInput(simulator, signalFd, pending)) {
  }
  if (!arguments.link.empty()) RemoveLink(arguments.link, simulator.SlavePath());
  simulator.Stop();
  close(signalFd);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto arguments = ParseArguments(argc, argv, &error);
  if (!arguments) return Fail(error);
  // Help is answered before Run, so no terminal is opened and no link touched.
  if (arguments->help) {
    std::cout << kUsage << "\n"
              << "Serves a simulated Kavrel controller on a pseudo-terminal: prints the slave\n"
                 "path, then reads control lines from standard input until end of input,\n"
                 "SIGINT or SIGTERM. --link makes PATH a symbolic link to the slave; --baud\n"
                 "models the line at N/10 bytes per second each way.\n\n"
              << Simulator::Help() << std::endl;
    return 0;
  }
  return Run(*arguments);
}
