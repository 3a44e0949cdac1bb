// SPDX-License-Identifier: MIT
// One GetMCUVersion through the library against the instant responder, next to
// the raw client doing the same bytes on a second responder. Round trips
// alternate one by one, so both see the same machine load; the ratio is taken
// run by run, and the run with the median ratio is shown.
#include <algorithm>

#include "bench.h"
#include "instant_responder.h"
#include "side_by_side.h"
#include "stats.h"

namespace kavrel::bench {

namespace {

constexpr int kRoundTrips = 2000;
constexpr int kWarmUp = 200;
constexpr double kGoalRatio = 2.0;

template <typename RoundTrip>
bool Timed(RoundTrip&& roundTrip, std::vector<double>* samples) {
  const auto start = Clock::now();
  if (!roundTrip()) return false;
  samples->push_back(MicrosBetween(start, Clock::now()));
  return true;
}

struct Run {
  std::vector<double> lib, raw;
};

// Round trips in pairs, the order flipped every time.
bool Alternate(RawClient& raw, int count, Run* run) {
  const auto rawOnce = [&] { return Timed([&] { return raw.RoundTrip(); }, &run->raw); };
  const auto libOnce = [&] { return Timed(LibraryGetMCUVersion, &run->lib); };
  for (int i = 0; i < count; ++i) {
    if (!BothInTurn(i, rawOnce, libOnce)) return false;
  }
  return true;
}

struct Summary {
  Spread lib, raw;
  double MedianRatio() const { return lib.median / raw.median; }
  double P99Ratio() const { return lib.p99 / raw.p99; }
};

// The run whose ratio is the median of all runs, so that the figures shown
// together come from one run.
template <typename Ratio>
Summary MedianRun(std::vector<Summary> runs, Ratio ratio) {
  const auto middle = runs.begin() + static_cast<long>((runs.size() - 1) / 2);
  std::nth_element(runs.begin(), middle, runs.end(),
                   [&](const Summary& a, const Summary& b) { return (a.*ratio)() < (b.*ratio)(); });
  return *middle;
}

}  // namespace

std::vector<Row> MeasureRoundTrip(const Settings& settings) {
  const std::string median = "GetMCUVersion round trip, median";
  const std::string p99 = "GetMCUVersion round trip, p99";
  InstantResponder rawLine, libLine;
  RawClient raw;
  std::optional<LinkSession> link;
  if (const std::string error = OpenSideBySide(rawLine, libLine, raw, link); !error.empty()) {
    return {FailedRow(median, error)};
  }

  Run warmUp;
  if (!Alternate(raw, kWarmUp, &warmUp)) return {FailedRow(median, "a round trip failed")};
  std::vector<Summary> runs;
  for (int r = 0; r < settings.repeats; ++r) {
    Run run;
    if (!Alternate(raw, kRoundTrips, &run)) return {FailedRow(median, "a round trip failed")};
    runs.push_back({SpreadOf(run.lib), SpreadOf(run.raw)});
  }
  const Summary middle = MedianRun(runs, &Summary::MedianRatio);
  const Summary tail = MedianRun(runs, &Summary::P99Ratio);
  const auto micros = [](double us) { return Fixed(us, 1) + " µs"; };
  return {
      {median, micros(middle.lib.median), "raw pty " + micros(middle.raw.median), Fixed(middle.MedianRatio(), 2),
       "ratio ≤ " + Fixed(kGoalRatio, 0), Verdict(middle.MedianRatio() <= kGoalRatio)},
      {p99, micros(tail.lib.p99), "raw pty " + micros(tail.raw.p99), Fixed(tail.P99Ratio(), 2), "", ""},
  };
}

}  // namespace kavrel::bench
