// SPDX-License-Identifier: MIT
// GetMCUVersion back to back against the simulator pacing the line at 115200
// baud, next to the raw client on a second simulator, which shows what this
// machine and the simulator allow at all. One-second windows alternate between
// the two. The goal is judged at the median transaction time, which a busy
// machine moves little; the throughput of the windows, load spikes included,
// stands beside it.
#include <chrono>

#include "bench.h"
#include "simulator.h"
#include "side_by_side.h"
#include "stats.h"

namespace kavrel::bench {

namespace {

constexpr int kBaud = 115200;
constexpr double kBitsPerByte = 10;          // start, eight data bits, stop
constexpr double kBytesPerTransaction = 13;  // 6 out, 7 back
constexpr double kGoalShare = 0.97;
constexpr int kWarmUp = 20;
constexpr auto kWindow = std::chrono::seconds(1);

// Throughput and median transaction time of each window.
struct Windows {
  std::vector<double> rates, medianUs;

  // One window of transactions; false on a failed one.
  template <typename Transaction>
  bool Run(Transaction&& transaction) {
    std::vector<double> us;
    const auto start = Clock::now();
    while (Clock::now() - start < kWindow) {
      const auto begun = Clock::now();
      if (!transaction()) return false;
      us.push_back(MicrosBetween(begun, Clock::now()));
    }
    rates.push_back(static_cast<double>(us.size()) / (MicrosBetween(start, Clock::now()) / 1e6));
    medianUs.push_back(Median(us));
    return true;
  }

  double RateAtMedian() const { return 1e6 / Median(medianUs); }
};

std::string Share(double rate, double limit) { return Fixed(rate / limit * 100, 1) + " %"; }
std::string PerSecond(double rate) { return Fixed(rate, 1) + " /s"; }

}  // namespace

std::vector<Row> MeasureLineSpeed(const Settings& settings) {
  const std::string measure = "GetMCUVersion at 115200 baud";
  sim::Simulator rawLine(sim::Options{kBaud}), libLine(sim::Options{kBaud});
  RawClient raw;
  std::optional<LinkSession> link;
  if (const std::string error = OpenSideBySide(rawLine, libLine, raw, link); !error.empty()) {
    return {FailedRow(measure, error)};
  }
  for (int i = 0; i < kWarmUp; ++i) {
    if (!LibraryGetMCUVersion() || !raw.RoundTrip()) return {FailedRow(measure, "a transaction failed")};
  }

  Windows lib, rawWindows;
  const auto rawWindow = [&] { return rawWindows.Run([&] { return raw.RoundTrip(); }); };
  const auto libWindow = [&] { return lib.Run(LibraryGetMCUVersion); };
  for (int r = 0; r < settings.repeats; ++r) {
    if (!BothInTurn(r, rawWindow, libWindow)) return {FailedRow(measure, "a transaction failed")};
  }
  const double wireLimit = kBaud / kBitsPerByte / kBytesPerTransaction;
  const std::string limit = "wire limit " + PerSecond(wireLimit);
  const double atMedian = lib.RateAtMedian();
  const double throughput = Median(lib.rates);
  const double rawThroughput = Median(rawWindows.rates);
  return {
      {measure + ", at the median transaction (" + Fixed(Median(lib.medianUs), 0) + " µs)", PerSecond(atMedian),
       limit, Share(atMedian, wireLimit), "≥ " + Fixed(kGoalShare * 100, 0) + " %",
       Verdict(atMedian / wireLimit >= kGoalShare)},
      {measure + ", raw pty client, at the median transaction (" + Fixed(Median(rawWindows.medianUs), 0) + " µs)",
       PerSecond(rawWindows.RateAtMedian()), limit, Share(rawWindows.RateAtMedian(), wireLimit), "", ""},
      {measure + ", throughput over " + std::to_string(settings.repeats) + " windows of 1 s", PerSecond(throughput),
       "raw pty client " + PerSecond(rawThroughput), Fixed(throughput / rawThroughput, 2), "", ""},
  };
}

}  // namespace kavrel::bench
