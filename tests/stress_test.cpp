// SPDX-License-Identifier: MIT
// The link under load: eight threads calling at once, Connect and Disconnect
// over and over, and a storm of notifications with a slow callback.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "captured_stdout.h"
#include "process_counts.h"
#include "sim_fixture.h"

namespace {

// ---- Eight callers -----------------------------------------------------------

// A query whose answer the simulator was told beforehand.
struct KnownRead {
  const char* setup;
  int (*read)(int* value);
  int expected;
};

// A query of flags read as one int, the first flag in bit 0, and the setting
// that takes the flags of such an int.
template <typename... P, size_t... I>
int ReadFlags(int (*query)(P...), int* state, std::index_sequence<I...>) {
  int flags[sizeof...(P)] = {};
  const int result = query(&flags[I]...);
  *state = (0 | ... | (flags[I] << I));
  return result;
}
template <typename... P>
int ReadFlags(int (*query)(P...), int* state) {
  return ReadFlags(query, state, std::index_sequence_for<P...>());
}
template <typename... P, size_t... I>
int SetFlags(int (*setting)(P...), int state, std::index_sequence<I...>) {
  return setting(((state >> I) & 1)...);
}
template <typename... P>
int SetFlags(int (*setting)(P...), int state) {
  return SetFlags(setting, state, std::index_sequence_for<P...>());
}

const KnownRead kKnownReads[] = {
    {"set mcu-version 0x31", GetMCUVersion, 0x31},
    {"set hw-version 4", GetHWVersion, 4},
    {"set dtp-version 0x33", GetDTPVersion, 0x33},
    {"set bl-version 0x34", GetBLVersion, 0x34},
    {"set ignition 0", GetIgnitionStatus, 0},
    {"set supply-voltage 0x1234", GetSupplyVoltage, 0x1234 * 100},
    {"set power-type 2", GetPowerType, 2},
    {"set input-frequency 0x0F0E", GetInputFrequency, 0x0F0E},
    {"set mdi 0x0A", [](int* v) { return ReadFlags(GetMDIStatus, v); }, 0x0A},
    {"set poe-version 0x77", GetPSEFWVersion, 0x77},
    {"set poe-temperature -20", GetPSETemperature, -20},
    {"set bat-capacity 57", ExBat_GetSmartBatteryCapacity, 57},
    {"set bat-current -1234", ExBat_GetSmartBatteryCurrent, -1234},
};

// A state only one thread changes: its setting and the query that reads it
// back, the state packed into one int.
struct OwnedState {
  const char* name;
  int states;
  int (*set)(int state);
  int (*get)(int* state);
};

// State: minutes of the day; the second is derived from them.
int SecondOf(int minutes) { return minutes * 7 % 60; }
int SetAlarm(int s) { return SetAlarmTimer(s / 60, s % 60, SecondOf(s)); }
int GetAlarm(int* s) {
  int hour = 0, minute = 0, second = 0;
  const int r = GetAlarmTimer(&hour, &minute, &second);
  const int minutes = hour * 60 + minute;
  *s = second == SecondOf(minutes) ? minutes : -1;
  return r;
}
// State: the delay-time byte as the controller keeps it.
int SetDelay(int s) { return SetDelayTimeOption(s & 7, (s >> 6) & 1, (s >> 3) & 7, (s >> 7) & 1); }
int GetDelay(int* s) {
  int off = 0, on = 0, offEnable = 0, onEnable = 0;
  const int r = GetDelayTimeOption(&off, &on, &offEnable, &onEnable);
  *s = off | on << 3 | offEnable << 6 | onEnable << 7;
  return r;
}

const OwnedState kOwnedStates[] = {
    {"WiFi", 4, [](int s) { return SetFlags(SetWiFiControl, s); }, [](int* s) { return ReadFlags(GetWiFiStatus, s); }},
    {"USB", 16, [](int s) { return SetFlags(SetUSBControl, s); }, [](int* s) { return ReadFlags(GetUSBStatus, s); }},
    {"LED", 16, [](int s) { return SetFlags(SetProgramLEDControl, s); },
     [](int* s) { return ReadFlags(GetProgramLEDStatus, s); }},
    {"GPO", 16, [](int s) { return SetFlags(SetMDOControl, s); }, [](int* s) { return ReadFlags(GetMDOStatus, s); }},
    {"WWAN", 32, [](int s) { return SetFlags(SetWWANControl, s); }, [](int* s) { return ReadFlags(GetWWANStatus, s); }},
    {"alarm", 24 * 60, SetAlarm, GetAlarm},
    {"delay time", 256, SetDelay, GetDelay},
    {"battery module delay", 6, ExBat_SetDelayTimeControl, ExBat_GetDelayTimeStatus},
};

constexpr int kThreads = 8;
constexpr int kCommandsPerThread = 10000;
static_assert(sizeof kOwnedStates / sizeof kOwnedStates[0] == kThreads, "one owned state per thread");

// What one caller saw: how many commands it made and the first wrong answer.
struct CallerLog {
  std::atomic<int> done{0};
  int wrong = 0;
  std::string firstWrong;

  void Check(bool ok, const std::string& what) {
    if (ok) return;
    if (wrong++ == 0) firstWrong = what;
  }
};

// Step i of thread t: set its own state, read it back, then two of the known
// reads, a different pair each time.
void RunCaller(int t, CallerLog& log) {
  const OwnedState& own = kOwnedStates[t];
  const int knownCount = static_cast<int>(sizeof kKnownReads / sizeof kKnownReads[0]);
  for (int i = 0; i < kCommandsPerThread / 4; ++i) {
    const int state = (i * 5 + t) % own.states;
    const int set = own.set(state);
    log.Check(set == RESULT_OK, std::string(own.name) + " set returned " + std::to_string(set));
    int readBack = -1;
    const int get = own.get(&readBack);
    log.Check(get == RESULT_OK && readBack == state, std::string(own.name) + " read " + std::to_string(get) +
                                                         "/" + std::to_string(readBack) + " after setting " +
                                                         std::to_string(state));
    for (int k : {(i + t) % knownCount, (i * 3 + t * 7 + 1) % knownCount}) {
      const KnownRead& known = kKnownReads[k];
      int value = -1;
      const int r = known.read(&value);
      log.Check(r == RESULT_OK && value == known.expected,
                std::string(known.setup) + ": " + std::to_string(r) + "/" + std::to_string(value));
    }
    log.done += 4;
  }
}

int TotalDone(const CallerLog* logs) {
  int n = 0;
  for (int t = 0; t < kThreads; ++t) n += logs[t].done.load();
  return n;
}

// ---- Notification storm --------------------------------------------------------

struct Storm {
  std::mutex mutex;
  std::condition_variable changed;
  int calls = 0;
  int wrongValues = 0;
  int running = 0;
  int mostRunning = 0;
  int mostThreads = 0;
};

Storm* const g_storm = new Storm;  // outlives the callbacks, which run on library threads
constexpr int kStormValue = 7;
constexpr auto kSlowCallback = std::chrono::milliseconds(2);

void SlowAlarm(int value) {
  {
    std::lock_guard<std::mutex> lock(g_storm->mutex);
    g_storm->mostRunning = std::max(g_storm->mostRunning, ++g_storm->running);
    g_storm->mostThreads = std::max(g_storm->mostThreads, ThreadCount());
  }
  std::this_thread::sleep_for(kSlowCallback);
  {
    std::lock_guard<std::mutex> lock(g_storm->mutex);
    --g_storm->running;
    ++g_storm->calls;
    if (value != kStormValue) ++g_storm->wrongValues;
  }
  g_storm->changed.notify_all();
}

using StressTest = SimTest;

}  // namespace

TEST_F(StressTest, EightThreadsOfMixedCommandsEachGetTheirOwnReplies) {
  for (const KnownRead& known : kKnownReads) Sim(known.setup);
  CallerLog logs[kThreads];
  std::future<void> callers[kThreads];
  for (int t = 0; t < kThreads; ++t) callers[t] = std::async(std::launch::async, RunCaller, t, std::ref(logs[t]));

  // A command waits at most 2 s for its reply and eight callers queue for the
  // lock, so a minute in which no command finishes is a deadlock.
  int last = -1;
  for (auto& caller : callers) {
    while (caller.wait_for(std::chrono::seconds(60)) == std::future_status::timeout) {
      const int now = TotalDone(logs);
      if (now == last) {
        std::fprintf(stderr, "deadlock: no command finished in 60 s, %d of %d done\n", now,
                     kThreads * kCommandsPerThread);
        std::abort();
      }
      last = now;
    }
  }
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(kOwnedStates[t].name);
    EXPECT_EQ(logs[t].done.load(), kCommandsPerThread);
    EXPECT_EQ(logs[t].wrong, 0) << "first: " << logs[t].firstWrong;
  }
  EXPECT_EQ(sim_.RequestCount(), static_cast<size_t>(kThreads * kCommandsPerThread));
}

TEST_F(StressTest, AThousandConnectDisconnectCyclesLeaveNoDescriptorOrThreadBehind) {
  Disconnect();
  const int descriptors = DescriptorCount();
  const int threads = ThreadCount();
  {
    CapturedStdout quiet;
    for (int i = 0; i < 1000; ++i) {
      ASSERT_EQ(Connect(), RESULT_OK) << "cycle " << i;
      int version = -1;
      ASSERT_EQ(GetMCUVersion(&version), RESULT_OK) << "cycle " << i;
      ASSERT_EQ(version, 3);
      Disconnect();
    }
  }
  EXPECT_EQ(DescriptorCount(), descriptors);
  EXPECT_EQ(ThreadCount(), threads);
  int version = -1;
  EXPECT_EQ(GetMCUVersion(&version), RESULT_NOT_CONNECTED);
}

TEST_F(StressTest, ANotificationStormWithASlowCallbackKeepsTheThreadCountBounded) {
  constexpr int kEvents = 10000;
  constexpr int kCallbackThreads = 4;  // the library runs callbacks on at most four threads
  const int threads = ThreadCount();
  RegisterSystemAlarmCallBackFunction(SlowAlarm);
  std::string trace;
  {
    CapturedStdout captured;
    Sim("flood alarm " + std::to_string(kEvents) + " " + std::to_string(kStormValue));
    for (int i = 0; i < 50; ++i) {
      int version = -1;
      ASSERT_EQ(GetMCUVersion(&version), RESULT_OK);
      ASSERT_EQ(version, 3);
    }
    // The reply follows the whole flood on the line: every notification has
    // been handed to a callback thread or dropped when it comes.
    Sim("set hw-version 6");
    int hwVersion = -1;
    ASSERT_EQ(GetHWVersion(&hwVersion), RESULT_OK);
    ASSERT_EQ(hwVersion, 6);
    trace = captured.Text();
  }
  const int received = static_cast<int>(Occurrences(trace, "Decoding=>  00 04 03 07 "));
  const int dropped = static_cast<int>(Occurrences(trace, "Notification dropped: callback queue full.\r\n"));
  EXPECT_EQ(received, kEvents) << "notifications lost on the line";
  {
    std::unique_lock<std::mutex> lock(g_storm->mutex);
    EXPECT_TRUE(g_storm->changed.wait_for(lock, std::chrono::seconds(60),
                                          [&] { return g_storm->calls + dropped >= received; }));
    EXPECT_EQ(g_storm->calls + dropped, received) << "notifications lost without a trace";
    EXPECT_GT(g_storm->calls, 0);
    EXPECT_EQ(g_storm->wrongValues, 0);
    EXPECT_GE(g_storm->mostRunning, 2) << "callbacks do not run side by side";
    EXPECT_LE(g_storm->mostRunning, kCallbackThreads);
    EXPECT_LE(g_storm->mostThreads, threads + kCallbackThreads);
  }
  RegisterSystemAlarmCallBackFunction(nullptr);

  // Idle callback threads end by themselves.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ThreadCount() > threads && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(ThreadCount(), threads);
}
