// SPDX-License-Identifier: MIT
// kavreld against the library alone, on lines of the same kind: the round trip
// through kavreld next to the direct one, the throughput at 115200 baud, a
// notification to the last of 16 clients, and kavreld's idle cost with its
// clients connected. Direct and shared blocks alternate, so both see the same
// machine load.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "bench.h"
#include "instant_responder.h"
#include "kavreld_process.h"
#include "simulator.h"
#include "stats.h"

namespace kavrel::bench {

namespace {

constexpr int kBlock = 500;
// Round trips at the start of each block that are made but not timed.
constexpr int kWarmUp = 100;
constexpr double kGoalOverheadUs = 40;
constexpr int kBaud = 115200;
constexpr int kPacedBlock = 300;
constexpr double kGoalShare = 0.97;
constexpr int kClients = 16;
constexpr int kNotifications = 100;
constexpr auto kNotificationGap = std::chrono::milliseconds(5);
// Limit for a single poll() on one client's pipe, not for a whole round of clients.
constexpr int kArrivalWaitMs = 2000;
constexpr double kGoalNotificationUs = 500;
constexpr auto kIdleSpan = std::chrono::seconds(10);
constexpr auto kSettle = std::chrono::milliseconds(500);
constexpr double kGoalRssMiB = 8;

struct ProcessCost {
  long long switches = 0;
  double rssMiB = 0;
};

ProcessCost CostOf(pid_t pid);

// User and system CPU time of the process so far, in microseconds.
double CpuMicros(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The process name, in parentheses, may itself hold blanks or parentheses, so the split starts
  // after the last one. The 2 skips ") ", which leaves field 3 as the first word.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  // i is the field's number as proc counts them, from 1; reading stops once field 15 is added.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::atof(field.c_str());  // utime, stime
  }
  // The kernel counts in clock ticks: at 100 per second one tick is 10000 µs, so a difference only
  // means something over many transactions.
  return ticks * 1e6 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Medians of blocks of GetMCUVersion through the library connected to each
// port in turn.
bool AlternateBlocks(const std::string& direct, const std::string& shared, int repeats, int block,
                     std::vector<double>* directUs, std::vector<double>* sharedUs) {
  for (int r = 0; r < repeats; ++r) {
    for (int side = 0; side < 2; ++side) {
      // Flips the order on every repeat: direct then shared for r = 0, shared then direct for r =
      // 1. A steady drift in machine load then does not favour one side.
      const bool throughService = (side + r) % 2 == 1;
      // The session lives for one block only, so the next block can connect to the other port.
      LinkSession link(throughService ? shared : direct);
      if (!link.Connected()) return false;
      for (int i = 0; i < kWarmUp; ++i) {
        if (!LibraryGetMCUVersion()) return false;
      }
      // Each block is reduced to one median, so the callers' Median over the blocks is a median of
      // medians.
      std::vector<double> us;
      for (int i = 0; i < block; ++i) {
        const auto start = Clock::now();
        if (!LibraryGetMCUVersion()) return false;
        us.push_back(MicrosBetween(start, Clock::now()));
      }
      (throughService ? sharedUs : directUs)->push_back(Median(us));
    }
  }
  return true;
}

std::vector<Row> RoundTrip(const Settings& settings) {
  const std::string measure = "GetMCUVersion round trip through kavreld, median";
  InstantResponder direct, shared;
  std::string error;
  if (!direct.Start(&error) || !shared.Start(&error)) return {FailedRow(measure, error)};
  Service service;
  if (!service.Start(shared.SlavePath())) return {FailedRow(measure, "kavreld did not start")};
  std::vector<double> directUs, sharedUs;
  // Read after kavreld has started, which keeps its start-up cost out of the figure.
  const double cpuBefore = CpuMicros(service.pid());
  if (!AlternateBlocks(direct.SlavePath(), service.Socket(), settings.repeats, kBlock, &directUs, &sharedUs)) {
    return {FailedRow(measure, "a round trip failed")};
  }
  // The warm-up trips cost kavreld CPU time too, so they count in the divisor: 5 repeats make 5 *
  // (500 + 100) = 3000 transactions. Only the shared blocks pass through kavreld.
  const double cpuPerTransaction =
      (CpuMicros(service.pid()) - cpuBefore) / (settings.repeats * (kBlock + kWarmUp));
  const double through = Median(sharedUs), alone = Median(directUs);
  const double overhead = through - alone;
  return {{measure, Fixed(through, 1) + " µs", "direct " + Fixed(alone, 1) + " µs",
           "+" + Fixed(overhead, 1) + " µs", "overhead ≤ " + Fixed(kGoalOverheadUs, 0) + " µs",
           Verdict(overhead <= kGoalOverheadUs)},
          {"kavreld CPU time per transaction (user and system)", Fixed(cpuPerTransaction, 1) + " µs",
           "over " + std::to_string(settings.repeats * (kBlock + kWarmUp)) + " round trips", "", "", ""}};
}

std::vector<Row> PacedThroughput(const Settings& settings) {
  const std::string measure = "GetMCUVersion at 115200 baud through kavreld, throughput";
  sim::Simulator direct(sim::Options{kBaud}), shared(sim::Options{kBaud});
  std::string error;
  if (!direct.Start(&error) || !shared.Start(&error)) return {FailedRow(measure, error)};
  Service service;
  if (!service.Start(shared.SlavePath())) return {FailedRow(measure, "kavreld did not start")};
  std::vector<double> directUs, sharedUs;
  if (!AlternateBlocks(direct.SlavePath(), service.Socket(), settings.repeats, kPacedBlock, &directUs,
                       &sharedUs)) {
    return {FailedRow(measure, "a transaction failed")};
  }
  // Transactions per second from the median time of one: 8000 µs gives 125 /s.
  const double through = 1e6 / Median(sharedUs), alone = 1e6 / Median(directUs);
  const double share = through / alone;
  return {{measure, Fixed(through, 1) + " /s", "direct " + Fixed(alone, 1) + " /s", Fixed(share * 100, 1) + " %",
           "≥ " + Fixed(kGoalShare * 100, 0) + " %", Verdict(share >= kGoalShare)}};
}

// Must stay on the clock that the client program's callback prints. CLOCK_MONOTONIC is common to
// the processes of a machine, so their times can be subtracted.
long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The benchmark's clients: each reports on its own pipe.
class Clients {
 public:
  // Closes the pipes of all clients before waiting for any: a client ends when its standard input
  // closes, so waitpid would block forever if the input were still open. Closing all first also
  // lets the clients shut down side by side.
  ~Clients() {
    for (const Client& c : clients_) {
      ::close(c.input);
      ::close(c.results);
    }
    for (const Client& c : clients_) ::waitpid(c.pid, nullptr, 0);
  }

  // The clients learn the socket from the environment variable, which they inherit and which stays
  // set in this process. Returns true only when every client has reported "ready", that is, after
  // its Connect succeeded.
  bool Start(const std::string& socket, int count) {
    ::setenv("KAVREL_SERIAL_PORT", socket.c_str(), 1);
    for (int i = 0; i < count; ++i) {
      int input[2], results[2];
      // Without O_CLOEXEC a client started later would inherit the write ends of earlier clients'
      // inputs, and those clients would not see the end of input when the destructor closes ours.
      if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(results, O_CLOEXEC) != 0) return false;
      const pid_t pid = Spawn({SERVICE_CLIENT_BIN}, {{input[0], 0}, {results[1], 3}}, "/dev/null");
      ::close(input[0]);
      ::close(results[1]);
      // Stored before the pid is checked, so that the destructor closes these two pipe ends even
      // if the start failed.
      clients_.push_back({pid, input[1], results[0], {}});
      if (pid < 0) return false;
    }
    // Waits only after all have been started, so the clients connect at the same time rather than
    // one after another.
    for (Client& c : clients_) {
      if (NextLine(c) != "ready") return false;
    }
    return true;
  }

  // The latest time any client reported for one notification; -1 when one
  // did not report.
  long long Latest() {
    // Takes exactly one line from each client, so a call belongs to one notification. The order of
    // reading does not affect the result, as each time was taken in the client's own callback.
    long long latest = 0;
    for (Client& c : clients_) {
      const std::string line = NextLine(c);
      if (line.empty()) return -1;
      latest = std::max(latest, std::atoll(line.c_str()));
    }
    return latest;
  }

 private:
  struct Client {
    pid_t pid;
    int input, results;
    // Bytes already read from the pipe but not yet returned as a line.
    std::string pending;
  };

  // Returns the next line without its line break, or an empty text on timeout, error or end of the
  // pipe.
  static std::string NextLine(Client& c) {
    for (;;) {
      // One read may bring several lines: from "12\n34\n" this call returns "12" and the next
      // returns "34" without touching the pipe.
      const size_t end = c.pending.find('\n');
      if (end != std::string::npos) {
        const std::string line = c.pending.substr(0, end);
        c.pending.erase(0, end + 1);
        return line;
      }
      pollfd pfd{c.results, POLLIN, 0};
      if (::poll(&pfd, 1, kArrivalWaitMs) <= 0) return {};
      char block[256];
      const ssize_t n = ::read(c.results, block, sizeof block);
      // Zero means the client has ended and closed its end, as when its Connect failed.
      if (n <= 0) return {};
      c.pending.append(block, static_cast<size_t>(n));
    }
  }

  std::vector<Client> clients_;
};


// Counters that are not found stay 0, as when the process is gone.
ProcessCost CostOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  ProcessCost cost;
  for (std::string line; std::getline(status, line);) {
    std::istringstream words(line);
    std::string key;
    long long value = 0;
    words >> key >> value;
    if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") cost.switches += value;
    // The kernel gives this value in kB: 6144 becomes 6 MiB.
    if (key == "VmRSS:") cost.rssMiB = static_cast<double>(value) / 1024;
  }
  return cost;
}

// The settings are not used, but the parameter is needed because MeasureService calls this through
// the same pointer type as PacedThroughput.
std::vector<Row> Fanout(const Settings&) {
  const std::string measure = "Notification to the callback of the last of 16 clients, median";
  InstantResponder line;
  std::string error;
  if (!line.Start(&error)) return {FailedRow(measure, error)};
  Service service;
  if (!service.Start(line.SlavePath())) return {FailedRow(measure, "kavreld did not start")};
  // Declared after the service and the line, so it is destroyed first: the clients leave while
  // kavreld is still running.
  Clients clients;
  if (!clients.Start(service.Socket(), kClients)) return {FailedRow(measure, "a client did not connect")};

  // The first notification also shows that kavreld has taken every client in.
  std::vector<double> us;
  // Runs 101 times for 100 samples, since the first notification is not counted.
  for (int i = 0; i <= kNotifications; ++i) {
    std::this_thread::sleep_for(kNotificationGap);
    // Taken before the write, so the cost of the write is part of the latency.
    const long long written = MonotonicNs();
    if (!line.Write(NotificationFrame(3, 1))) return {FailedRow(measure, "cannot write the notification")};
    const long long latest = clients.Latest();
    if (latest < 0) return {FailedRow(measure, "a client missed a notification")};
    // Nanoseconds to microseconds.
    if (i > 0) us.push_back(static_cast<double>(latest - written) / 1000);
  }
  const Spread spread = SpreadOf(us);

  // kavreld goes back to sleep after the last notification before the count starts.
  std::this_thread::sleep_for(kSettle);
  const ProcessCost before = CostOf(service.pid());
  std::this_thread::sleep_for(kIdleSpan);
  const ProcessCost after = CostOf(service.pid());
  // 5 switches over the 10 s span give 0.5 /s. The goal is exactly 0, so a single switch misses
  // it.
  const double perSecond =
      static_cast<double>(after.switches - before.switches) / std::chrono::duration<double>(kIdleSpan).count();

  return {
      {measure + " (" + std::to_string(kNotifications) + ", p99 " + Fixed(spread.p99, 1) + " µs)",
       Fixed(spread.median, 1) + " µs", "", "", "median < " + Fixed(kGoalNotificationUs, 0) + " µs",
       Verdict(spread.median < kGoalNotificationUs)},
      {"kavreld wake-ups, idle with 16 clients connected", Fixed(perSecond, 2) + " /s",
       std::to_string(after.switches - before.switches) + " switches over 10 s", "", "0 /s", Verdict(perSecond == 0)},
      {"kavreld resident memory, 16 clients connected", Fixed(after.rssMiB, 1) + " MiB", "", "",
       "≤ " + Fixed(kGoalRssMiB, 0) + " MiB", Verdict(after.rssMiB <= kGoalRssMiB)},
  };
}

}  // namespace

// The parts run one after another, each with its own kavreld and lines. A part that fails returns
// a failed row, and the next one still runs.
std::vector<Row> MeasureService(const Settings& settings) {
  std::vector<Row> rows = RoundTrip(settings);
  for (auto* part : {PacedThroughput, Fanout}) {
    for (Row& row : part(settings)) rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace kavrel::bench
