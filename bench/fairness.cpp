// SPDX-License-Identifier: MIT
// Fair line time: a program on kavreld's control socket reading the main
// board (GetMCUVersion through the library, back to back or every 10 ms)
// alone, and beside 1, 3 and 10 hostile clients. Each hostile client sends a
// battery module read the module never answers (its inner checksum is wrong)
// over and over and, when kavreld closes it, connects again at once. The
// simulator paces the line at 115200 baud; kavreld runs with its default
// configuration.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "bench.h"
#include "instant_responder.h"
#include "kavreld_process.h"
#include "simulator.h"
#include "stats.h"

namespace kavrel::bench {

namespace {

// Times GetMCUVersion through kavreld while hostile clients crowd the same line. For each pattern
// and client count, Beside sets up a new simulator, service and session, starts a thread per
// hostile client, makes the timed calls on its own thread and then counts lines in the service's
// log. RowOf turns the run into a table row. The count of 0 must stay first in the list, because
// its p99 is the baseline for the rows after it.
constexpr int kBaud = 115200;
constexpr int kHostileCounts[] = {0, 1, 3, 10};
// Only the row with this many hostile clients carries a goal and a verdict; the others are there
// for comparison.
constexpr int kJudgedCount = 3;
// The first seconds, while kavreld slows the hostile clients, are counted
// apart from the span measured after them.
constexpr auto kSettle = std::chrono::seconds(5);
// One run makes calls for 5 + 10 = 15 s, so two patterns with four counts each take at least 120
// s.
constexpr auto kSpan = std::chrono::seconds(10);
constexpr int kPollMs = 50;
constexpr double kGoalP99DeltaMs = 50;

// How the good program reads: back to back, or with a pause before each
// read, as a program that polls.
struct Pattern {
  const char* name;
  std::chrono::milliseconds pause;
};
constexpr Pattern kPatterns[] = {{"back to back", std::chrono::milliseconds(0)},
                                 {"every 10 ms", std::chrono::milliseconds(10)}};

// Returns a non-blocking descriptor, or -1 on failure. The address starts zeroed and the copy
// leaves its last byte alone, so the path stays terminated at any length.
int Connect(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One hostile client on its own thread.
class Hostile {
 public:
  explicit Hostile(const std::string& socket) : thread_([this, socket] { Run(socket); }) {}
  ~Hostile() {
    // The wait in join is short: Flood's poll ends after 50 ms at the latest and its socket calls
    // do not block, so the flag is soon seen.
    stop_ = true;
    thread_.join();
  }
  Hostile(const Hostile&) = delete;
  Hostile& operator=(const Hostile&) = delete;

  int connections() const { return connections_; }

 private:
  // Connects again each time Flood returns, until stop_ is set. A connect that fails ends this
  // client's thread, and its count stays where it was.
  void Run(const std::string& socket) {
    const Bytes frame = FrameOf({0x80, 0x06, 0x01, 0x06, 0x00, 0xF1, 0x0A, 0x02, 0x0B, 0x00, 0xF2});
    while (!stop_) {
      const int fd = Connect(socket);
      if (fd < 0) return;
      ++connections_;
      Flood(fd, frame);
      ::close(fd);
    }
  }

  // Until kavreld closes the connection or the benchmark ends.
  void Flood(int fd, const Bytes& frame) {
    // Starts at 0 for each connection, so a new one opens with a whole frame even if the last was
    // cut off midway.
    size_t offset = 0;
    while (!stop_) {
      pollfd pfd{fd, POLLIN | POLLOUT, 0};
      if (::poll(&pfd, 1, kPollMs) <= 0) continue;
      if (pfd.revents & (POLLIN | POLLHUP | POLLERR)) {
        // Input is read only to be thrown away, which keeps replies from piling up in the socket
        // and shows, by a result of 0, that kavreld has closed the connection.
        uint8_t block[1024];
        const ssize_t n = ::recv(fd, block, sizeof block, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
      }
      if (pfd.revents & POLLOUT) {
        // Without MSG_NOSIGNAL, sending on a connection closed at the other end would raise
        // SIGPIPE and end the whole benchmark.
        const ssize_t n = ::send(fd, frame.data() + offset, frame.size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return;
        // A short send is carried on from where it stopped. With a frame of 16 bytes, sending 10
        // moves the offset to 10, and the remaining 6 bring it back to 0 for the next copy.
        if (n > 0) offset = (offset + static_cast<size_t>(n)) % frame.size();
      }
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  // Declared last so that stop_ and connections_ are initialised before the thread that uses them
  // starts.
  std::thread thread_;
};

struct Tally {
  std::vector<double> us;  // answered calls
  int failed = 0;
};

struct Run {
  Tally settling, settled;
  int connections = 0;
  size_t slowedLines = 0, disconnectLines = 0;
};

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  // The search moves on by one character, so overlapping matches count as well: "aa" occurs twice
  // in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Makes one run, or returns nullopt when a part of the setup fails. The locals are destroyed in
// reverse order, which matters: the session disconnects while kavreld still runs, and kavreld
// stops before its line goes away.
std::optional<Run> Beside(int hostileCount, const Pattern& pattern, std::string* error) {
  sim::Simulator line(sim::Options{kBaud});
  if (!line.Start(error)) return std::nullopt;
  Service service;
  if (!service.Start(line.SlavePath())) return *error = "kavreld did not start", std::nullopt;
  LinkSession link(service.Socket());
  if (!link.Connected()) return *error = "Connect failed", std::nullopt;
  Run run;
  {
    std::vector<std::unique_ptr<Hostile>> hostiles;
    for (int i = 0; i < hostileCount; ++i) hostiles.push_back(std::make_unique<Hostile>(service.Socket()));
    const auto start = Clock::now();
    for (auto now = start; now - start < kSettle + kSpan; now = Clock::now()) {
      if (pattern.pause.count() > 0) {
        std::this_thread::sleep_for(pattern.pause);
        // Taken again so that the pause is not counted as part of the call.
        now = Clock::now();
      }
      // A call belongs to the span it began in: one begun at 4.99 s counts as settling even if it
      // ends after 5 s.
      Tally& tally = now - start < kSettle ? run.settling : run.settled;
      if (LibraryGetMCUVersion()) {
        tally.us.push_back(MicrosBetween(now, Clock::now()));
      } else {
        // Failed calls are only counted; their duration does not enter the percentiles.
        ++tally.failed;
      }
    }
    // Has to be read inside this block, whose end joins and destroys the clients.
    for (const auto& hostile : hostiles) run.connections += hostile->connections();
  }
  // Needs the service alive, since its destructor deletes the directory that holds the log.
  const std::string log = service.Log();
  run.slowedLines = Occurrences(log, " is slowed");
  run.disconnectLines = Occurrences(log, "timed out while the controller answered others");
  return run;
}

std::string Ms(double us) { return Fixed(us / 1000, 2) + " ms"; }

Row RowOf(const Pattern& pattern, int hostileCount, const Run& run, const Spread& alone) {
  const Spread spread = SpreadOf(run.settled.us);
  // With no answered call, max_element would return the end iterator, which must not be
  // dereferenced.
  const double maxUs = run.settled.us.empty() ? 0 : *std::max_element(run.settled.us.begin(), run.settled.us.end());
  std::string measure = std::string("GetMCUVersion ") + pattern.name + " through kavreld at 115200 baud, ";
  measure += hostileCount == 0   ? "alone"
             : hostileCount == 1 ? "beside 1 hostile client"
                                 : "beside " + std::to_string(hostileCount) + " hostile clients";
  measure += ", p99 after 5 s (p50 " + Ms(spread.median) + ", max " + Ms(maxUs) + "; " +
             std::to_string(run.settled.us.size()) + " answered, " + std::to_string(run.settled.failed) +
             " failed; first 5 s: " + std::to_string(run.settling.us.size()) + " answered, " +
             std::to_string(run.settling.failed) + " failed";
  if (hostileCount > 0) {
    measure += "; " + std::to_string(run.connections) + " hostile connections, " +
               std::to_string(run.slowedLines) + " slowed and " + std::to_string(run.disconnectLines) +
               " disconnected lines";
  }
  measure += ")";
  if (hostileCount == 0) return {measure, Ms(spread.p99), "", "", "", ""};
  // Microseconds become milliseconds here: a p99 of 62000 against 20000 alone gives +42.00 ms,
  // within the goal of 50.
  const double deltaMs = (spread.p99 - alone.p99) / 1000;
  // The verdict needs every call answered in both spans, so a single failure in the first 5 s
  // misses the goal whatever the p99.
  const bool judged = hostileCount == kJudgedCount;
  return {measure,
          Ms(spread.p99),
          "alone " + Ms(alone.p99),
          (deltaMs >= 0 ? "+" : "") + Fixed(deltaMs, 2) + " ms",
          judged ? "p99 ≤ alone + " + Fixed(kGoalP99DeltaMs, 0) + " ms, every call answered" : "",
          judged ? Verdict(deltaMs <= kGoalP99DeltaMs && run.settled.failed == 0 && run.settling.failed == 0) : ""};
}

}  // namespace

std::vector<Row> MeasureFairness(const Settings&) {
  std::vector<Row> rows;
  for (const Pattern& pattern : kPatterns) {
    Spread alone;
    for (const int count : kHostileCounts) {
      std::string error;
      const auto run = Beside(count, pattern, &error);
      // One failed run gives up the whole measurement: the rows gathered so far are dropped for a
      // single failed row.
      if (!run) return {FailedRow("GetMCUVersion beside " + std::to_string(count) + " hostile clients", error)};
      if (count == 0) alone = SpreadOf(run->settled.us);
      rows.push_back(RowOf(pattern, count, *run, alone));
    }
  }
  return rows;
}

}  // namespace kavrel::bench
