// SPDX-License-Identifier: MIT
// A system alarm notification from the moment its frame is written onto the
// line to the moment the application's callback runs, next to a plain thread
// blocked in read() on a second pty getting the same frame (the machine's own
// wake-up time). Warm: notifications 5 ms apart, a callback thread is already
// waiting. Cold: more than a second apart, after the on-demand callback
// threads have ended; only the worker the library keeps parked while the link
// is open is left to take it.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Kavrel.h"
#include "bench.h"
#include "instant_responder.h"
#include "side_by_side.h"
#include "stats.h"

namespace kavrel::bench {

namespace {

constexpr uint8_t kAlarmAddress = 3;
constexpr int kWarmPerRepeat = 100;
constexpr auto kWarmGap = std::chrono::milliseconds(5);
constexpr int kColdCount = 5;
constexpr auto kColdGap = std::chrono::milliseconds(1200);
constexpr auto kArrivalWait = std::chrono::seconds(2);
constexpr double kGoalMedianUs = 200;

// When the last frame arrived, at the callback or at the raw reader.
class Arrival {
 public:
  void Mark() {
    const auto now = Clock::now();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      at_ = now;
      arrived_ = true;
    }
    changed_.notify_one();
  }

  // Microseconds from writing the frame to its arrival, or a negative value.
  double Time(const InstantResponder& line, const Bytes& frame) {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_ = false;
    const auto written = Clock::now();
    if (!line.Write(frame)) return -1;
    if (!changed_.wait_for(lock, kArrivalWait, [this] { return arrived_; })) return -1;
    return MicrosBetween(written, at_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool arrived_ = false;
  Clock::time_point at_;
};

Arrival g_callback;

void OnAlarm(int) { g_callback.Mark(); }

struct Samples {
  std::vector<double> lib, raw;
};

// Each notification goes once through the library and once to the raw reader,
// the order flipped every time.
bool Collect(const InstantResponder& libLine, const InstantResponder& rawLine, Arrival& rawArrival, int count,
             std::chrono::milliseconds gap, Samples* samples) {
  for (int i = 0; i < count; ++i) {
    const Bytes frame = NotificationFrame(kAlarmAddress, static_cast<uint8_t>(i % 200 + 1));
    std::this_thread::sleep_for(gap);
    const auto timed = [&](std::vector<double>& into, Arrival& arrival, const InstantResponder& line) {
      into.push_back(arrival.Time(line, frame));
      return into.back() >= 0;
    };
    const auto lib = [&] { return timed(samples->lib, g_callback, libLine); };
    const auto raw = [&] { return timed(samples->raw, rawArrival, rawLine); };
    if (!BothInTurn(i, lib, raw)) return false;
  }
  return true;
}

Row LatencyRow(const std::string& measure, const Samples& samples) {
  const Spread lib = SpreadOf(samples.lib);
  const double raw = Median(samples.raw);
  return {measure + " (" + std::to_string(samples.lib.size()) + ", p99 " + Fixed(lib.p99, 1) + " µs)",
          Fixed(lib.median, 1) + " µs",
          "raw pty read " + Fixed(raw, 1) + " µs",
          Fixed(lib.median / raw, 2),
          "median < " + Fixed(kGoalMedianUs, 0) + " µs",
          Verdict(lib.median < kGoalMedianUs)};
}

}  // namespace

std::vector<Row> MeasureNotificationLatency(const Settings& settings) {
  const std::string warm = "Notification frame to callback, warm";
  const std::string cold = "Notification frame to callback, cold";
  InstantResponder rawLine, libLine;
  RawClient rawReader;
  std::optional<LinkSession> link;
  if (const std::string error = OpenSideBySide(rawLine, libLine, rawReader, link); !error.empty()) {
    return {FailedRow(warm, error)};
  }
  Arrival rawArrival;
  std::thread reader([&] {
    while (rawReader.ReadFrame()) rawArrival.Mark();
  });
  RegisterSystemAlarmCallBackFunction(OnAlarm);

  Samples warmSamples, coldSamples;
  const bool ok = Collect(libLine, rawLine, rawArrival, kWarmPerRepeat * settings.repeats, kWarmGap, &warmSamples) &&
                  Collect(libLine, rawLine, rawArrival, kColdCount, kColdGap, &coldSamples);
  RegisterSystemAlarmCallBackFunction(nullptr);
  rawLine.Stop();  // the raw reader's read fails and its thread ends
  reader.join();
  if (!ok) return {FailedRow(warm, "a notification did not arrive")};
  return {LatencyRow(warm, warmSamples), LatencyRow(cold, coldSamples)};
}

}  // namespace kavrel::bench
