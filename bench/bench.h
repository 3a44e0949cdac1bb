// SPDX-License-Identifier: MIT
// The benchmark's measurements, each a function that returns its rows of the
// results table, and what they share.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kavrel::bench {

struct Row {
  std::string measure;
  std::string library;    // the library's figure
  std::string reference;  // what it is held against, if anything
  std::string ratio;      // library against reference
  std::string goal;
  std::string verdict;    // "met", "missed", or "" for a figure without a goal
};

struct Settings {
  int repeats = 7;           // runs of every measurement that is repeated; medians are reported
  std::string utility;       // the utility's executable; empty: not measured
};

// One GetMCUVersion through the library; false unless it succeeded.
bool LibraryGetMCUVersion();

// Runs both, the order flipped every other turn so that neither always goes
// first on a busy machine; false as soon as one fails.
template <typename A, typename B>
bool BothInTurn(int turn, A&& a, B&& b) {
  return turn % 2 == 0 ? a() && b() : b() && a();
}

std::string Fixed(double value, int decimals);
std::string Verdict(bool met);
Row FailedRow(const std::string& measure, const std::string& why);

// The library connected to the serial device at `port` (Connect in the
// constructor, Disconnect in the destructor unless done before).
class LinkSession {
 public:
  explicit LinkSession(const std::string& port);
  ~LinkSession();
  LinkSession(const LinkSession&) = delete;
  LinkSession& operator=(const LinkSession&) = delete;

  bool Connected() const { return connected_; }
  // The receiver thread that Connect started, or 0 if it could not be told.
  pid_t Receiver() const { return receiver_; }
  // Disconnects; returns how long the call took, in microseconds.
  double TimedDisconnect();

 private:
  bool connected_ = false;
  pid_t receiver_ = 0;
};

// Points standard output (where the library's trace goes) at a file while the
// object lives: write-only /dev/null keeps the trace out of the table; a
// read-only one makes every trace write fail before the kernel counts it.
class StdoutTo {
 public:
  StdoutTo(const char* path, int flags);
  ~StdoutTo();
  StdoutTo(const StdoutTo&) = delete;
  StdoutTo& operator=(const StdoutTo&) = delete;

 private:
  int saved_;
};

std::vector<Row> MeasureRoundTrip(const Settings& settings);
std::vector<Row> MeasureLineSpeed(const Settings& settings);
std::vector<Row> MeasureIdleCost(const Settings& settings);
std::vector<Row> MeasureDisconnect(const Settings& settings);
std::vector<Row> MeasureTraceCost(const Settings& settings);
std::vector<Row> MeasureNotificationLatency(const Settings& settings);
std::vector<Row> MeasureUtility(const Settings& settings);
std::vector<Row> MeasureService(const Settings& settings);
std::vector<Row> MeasureFairness(const Settings& settings);

}  // namespace kavrel::bench
