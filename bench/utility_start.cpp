// SPDX-License-Identifier: MIT
// The utility from its start to its first page filled, and its resident
// memory. It runs on Qt's offscreen platform against the simulator at 115200
// baud, and is timed from outside: the library's trace on its standard output
// shows each request and reply as it happens (one write per frame). At start
// the main window reads three firmware versions for its status line, then the
// first page ("Config 1") runs its refresh sequence of twelve reads; the page
// is filled when the fifteenth reply has come.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>

#include "bench.h"
#include "simulator.h"
#include "stats.h"

extern char** environ;

namespace kavrel::bench {

namespace {

constexpr int kBaud = 115200;
constexpr int kStatusLineReads = 3;
constexpr int kFirstPageReads = 12;
// The first read runs at once, then one every 100 ms: 12 reads take 1.1 s.
constexpr double kFloorMs = 1100;
constexpr double kGoalRatio = 1.10;
constexpr auto kGiveUp = std::chrono::seconds(15);
constexpr const char* kConnectTrace = "Connect to COM";
constexpr const char* kRequestTrace = "Write => ";
constexpr const char* kReplyTrace = "Read  <= ";

struct Start {
  double connectMs = 0;        // from the spawn to Connect
  double firstPageReadMs = 0;  // from the spawn to the page's first request
  double filledMs = 0;         // from the spawn to the page's last reply
  long residentKb = 0;
};

// Counts one trace text in a stream that arrives in pieces, and notes when
// the count reached a given number.
class TraceCounter {
 public:
  TraceCounter(const char* text, int wanted) : text_(text), wanted_(wanted) {}

  void Scan(const std::string& stream, double atMs) {
    for (size_t pos = stream.find(text_, searched_); pos != std::string::npos; pos = stream.find(text_, pos + 1)) {
      if (++count_ == wanted_) atMs_ = atMs;
    }
    searched_ = stream.size() >= text_.size() ? stream.size() - text_.size() + 1 : 0;
  }
  bool Reached() const { return count_ >= wanted_; }
  double AtMs() const { return atMs_; }

 private:
  std::string text_;
  int wanted_;
  int count_ = 0;
  size_t searched_ = 0;
  double atMs_ = 0;
};

long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

pid_t Spawn(const std::string& program, const std::string& port, int* output) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "KAVREL_SERIAL_PORT=" + port};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0 && entry.rfind("KAVREL_SERIAL_PORT=", 0) != 0) env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string path = program;
  // Its trace goes to a pipe, not a terminal: asked for by name.
  std::string trace = "--trace";
  char* argv[] = {path.data(), trace.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  *output = pipeFds[0];
  return pid;
}

// Reads the trace until the first page's last reply.
std::optional<Start> Watch(int output, Clock::time_point spawned) {
  TraceCounter connect(kConnectTrace, 1);
  TraceCounter firstPageRead(kRequestTrace, kStatusLineReads + 1);
  TraceCounter lastReply(kReplyTrace, kStatusLineReads + kFirstPageReads);
  std::string stream;
  pollfd pfd{output, POLLIN, 0};
  while (Clock::now() - spawned < kGiveUp) {
    if (poll(&pfd, 1, 1000) <= 0) continue;
    char chunk[4096];
    const ssize_t n = read(output, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;  // the utility ended
    const double at = MicrosBetween(spawned, Clock::now()) / 1e3;
    stream.append(chunk, static_cast<size_t>(n));
    connect.Scan(stream, at);
    firstPageRead.Scan(stream, at);
    lastReply.Scan(stream, at);
    if (lastReply.Reached()) return Start{connect.AtMs(), firstPageRead.AtMs(), lastReply.AtMs(), 0};
  }
  return std::nullopt;
}

std::optional<Start> RunOnce(const std::string& program) {
  sim::Simulator simulator(sim::Options{kBaud});
  std::string error;
  if (!simulator.Start(&error)) return std::nullopt;
  int output = -1;
  const auto spawned = Clock::now();
  const pid_t pid = Spawn(program, simulator.SlavePath(), &output);
  if (pid < 0) return std::nullopt;
  std::optional<Start> start = Watch(output, spawned);
  if (start) start->residentKb = ResidentKb(pid);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(output);
  return start;
}

}  // namespace

std::vector<Row> MeasureUtility(const Settings& settings) {
  if (settings.utility.empty()) return {};
  const std::string measure = "Utility start to first page filled";
  if (access(settings.utility.c_str(), X_OK) != 0) return {FailedRow(measure, settings.utility + " not found")};
  std::vector<double> filled, sequence, toConnect, connectToFirstRead, resident;
  for (int r = 0; r < settings.repeats; ++r) {
    const auto start = RunOnce(settings.utility);
    if (!start) return {FailedRow(measure, "the utility did not read its first page")};
    filled.push_back(start->filledMs);
    sequence.push_back(start->filledMs - start->firstPageReadMs);
    toConnect.push_back(start->connectMs);
    connectToFirstRead.push_back(start->firstPageReadMs - start->connectMs);
    resident.push_back(static_cast<double>(start->residentKb) / 1024);
  }
  const std::string floor = "timer floor " + Fixed(kFloorMs, 0) + " ms";
  const auto ms = [](const std::vector<double>& v) { return Fixed(Median(v), 0) + " ms"; };
  const double ratio = Median(filled) / kFloorMs;
  return {
      {measure, ms(filled), floor, Fixed(ratio, 2), "ratio ≤ " + Fixed(kGoalRatio, 2), Verdict(ratio <= kGoalRatio)},
      {"Utility start to Connect (process, Qt, main window)", ms(toConnect), "", "", "", ""},
      {"Utility Connect to the page's first read (status line reads)", ms(connectToFirstRead), "", "", "", ""},
      {"Utility first page read to page filled", ms(sequence), floor, Fixed(Median(sequence) / kFloorMs, 2), "", ""},
      {"Utility resident memory, first page filled", Fixed(Median(resident), 1) + " MiB", "", "", "", ""},
  };
}

}  // namespace kavrel::bench
