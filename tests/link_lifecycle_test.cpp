// SPDX-License-Identifier: MIT
// The link as a host sees it over its life: where the trace goes, a device that
// vanishes, and Connect and Disconnect called from any thread at any time.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "captured_stdout.h"
#include "process_counts.h"
#include "sim_fixture.h"

namespace {

const char kGetMCUVersionFrame[] = "\r\nWrite => f1 00 02 01 ac f2 \r\n";
const char kDeviceLost[] = "Device lost: hang-up or read error on the port.\r\n";

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A directory of the test's own, removed with what the library wrote in it.
class LinkLifecycleTest : public SimTest {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kavrel_lifecycle_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    SimTest::SetUp();
  }
  void TearDown() override {
    SimTest::TearDown();
    ::unsetenv("KAVREL_TRACE");
    std::remove(TracePath().c_str());
    ::rmdir(dir_.c_str());
  }
  std::string TracePath() const { return dir_ + "/trace.txt"; }

  // Reconnects with KAVREL_TRACE as given (null: unset), runs one command and
  // disconnects; returns what reached the standard output.
  std::string RunOneCommandWithTrace(const char* setting) {
    if (setting != nullptr) ::setenv("KAVREL_TRACE", setting, 1);
    else ::unsetenv("KAVREL_TRACE");
    CapturedStdout out;
    EXPECT_EQ(Connect(), RESULT_OK);
    int version = 0;
    EXPECT_EQ(GetMCUVersion(&version), RESULT_OK);
    Disconnect();
    return out.Text();
  }

  std::string dir_;
};

TEST_F(LinkLifecycleTest, KavrelTraceSendsTheTraceToStandardOutputNowhereOrAFile) {
  Disconnect();
  {
    SCOPED_TRACE("unset: standard output");
    EXPECT_NE(RunOneCommandWithTrace(nullptr).find(kGetMCUVersionFrame), std::string::npos);
  }
  {
    SCOPED_TRACE("0: nowhere");
    EXPECT_EQ(RunOneCommandWithTrace("0"), "");
  }
  {
    SCOPED_TRACE("a path: appended to that file, nothing on standard output");
    { std::ofstream(TracePath()) << "kept\n"; }
    EXPECT_EQ(RunOneCommandWithTrace(TracePath().c_str()), "");
    EXPECT_EQ(RunOneCommandWithTrace(TracePath().c_str()), "");
    const std::string text = FileText(TracePath());
    EXPECT_EQ(text.rfind("kept\n", 0), 0u) << text;
    EXPECT_EQ(Occurrences(text, kGetMCUVersionFrame), 2u) << text;
    EXPECT_EQ(Occurrences(text, "Disconnect.\r\n"), 2u) << text;
  }
}

TEST_F(LinkLifecycleTest, AnIdleLinkWhoseDeviceVanishesIsTracedOnceAndFailsCommandsAtOnce) {
  ::setenv("KAVREL_TRACE", TracePath().c_str(), 1);
  ASSERT_EQ(Connect(), RESULT_OK);
  sim_.Hangup();
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (FileText(TracePath()).find(kDeviceLost) == std::string::npos && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  int version = -9;
  EXPECT_LT(ElapsedMs([&] { EXPECT_EQ(GetMCUVersion(&version), RESULT_NOT_CONNECTED); }), 500);
  EXPECT_LT(ElapsedMs([&] { EXPECT_EQ(ExBat_GetMCUVersion(&version), RESULT_NOT_CONNECTED); }), 500);
  EXPECT_EQ(version, -9);
  Disconnect();
  EXPECT_EQ(Occurrences(FileText(TracePath()), kDeviceLost), 1u);

  std::string error;
  ASSERT_TRUE(sim_.Start(&error)) << error;
  ::setenv("KAVREL_SERIAL_PORT", sim_.SlavePath().c_str(), 1);
  ASSERT_EQ(Connect(), RESULT_OK);
  EXPECT_EQ(GetMCUVersion(&version), RESULT_OK);
  EXPECT_EQ(version, 3);
}

// Holds a callback until the test opens it.
class Gate {
 public:
  void Enter() {
    std::unique_lock<std::mutex> lock(mutex_);
    thread_ = ::gettid();
    entered_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
  }
  bool WaitUntilEntered() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return entered_; });
  }
  void Open() {
    const std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // True once the thread that entered has ended.
  bool WaitUntilItsThreadEnds() {
    const std::string task = "/proc/self/task/" + std::to_string(thread_);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::access(task.c_str(), F_OK) == 0) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
  pid_t thread_ = 0;
};

Gate g_gates[11];  // by alarm value

// Disconnect lets a worker busy in a callback go on alone. That worker must not
// speak for the next connection's: once it ends, a Disconnect while a callback
// of the new connection runs still returns without waiting for it.
TEST_F(LinkLifecycleTest, DisconnectNeverWaitsForACallbackEvenAfterAnEarlierConnectionsCallbackEnds) {
  RegisterSystemAlarmCallBackFunction([](int alarm) { g_gates[alarm].Enter(); });
  // Which worker takes a notification depends on timing; over a few rounds the
  // parked workers all but surely take both callbacks of one.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const int earlierAlarm = 2 * round + 1, currentAlarm = 2 * round + 2;
    Sim("notify alarm " + std::to_string(earlierAlarm));
    ASSERT_TRUE(g_gates[earlierAlarm].WaitUntilEntered());
    Disconnect();
    ASSERT_EQ(Connect(), RESULT_OK);
    Sim("notify alarm " + std::to_string(currentAlarm));
    ASSERT_TRUE(g_gates[currentAlarm].WaitUntilEntered());
    g_gates[earlierAlarm].Open();
    ASSERT_TRUE(g_gates[earlierAlarm].WaitUntilItsThreadEnds());

    auto disconnect = std::async(std::launch::async, [] { Disconnect(); });
    EXPECT_EQ(disconnect.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    g_gates[currentAlarm].Open();
    disconnect.wait();
    ASSERT_EQ(Connect(), RESULT_OK);
  }
  RegisterSystemAlarmCallBackFunction(nullptr);
}

// Threads race Connect and Disconnect while another sends commands and a
// callback disconnects too: nothing throws, hangs or crashes, every result is
// one the exports may give, and the link works afterwards.
class ConnectRaceTest : public SimTest, public ::testing::WithParamInterface<int> {
 protected:
  static std::atomic<bool> disconnectFromCallback;
  static std::atomic<int> inCallback;

  int Race(int racers) {
    RegisterSystemAlarmCallBackFunction([](int) {
      ++inCallback;
      if (disconnectFromCallback) Disconnect();
      --inCallback;
    });
    disconnectFromCallback = true;
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < racers; ++t) {
      threads.emplace_back([&, t] {
        while (!stop) {
          if (t % 2 == 1) {
            Disconnect();
          } else if (Connect() != RESULT_OK) {
            ++unexpected;
          }
        }
      });
    }
    threads.emplace_back([&] {
      while (!stop) {
        int version = 0;
        const int r = GetMCUVersion(&version);
        if (r != RESULT_OK && r != RESULT_NOT_CONNECTED && r != RESULT_TIMEOUT && r != RESULT_WRITE_FAILED) {
          ++unexpected;
        }
      }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
      Sim("notify alarm 1");
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    for (std::thread& t : threads) t.join();
    // A callback that saw the flag before it dropped may still be about to
    // disconnect: the race is over once none is inside.
    disconnectFromCallback = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (inCallback > 0 && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(inCallback, 0);
    RegisterSystemAlarmCallBackFunction(nullptr);
    return unexpected.load();
  }
};

std::atomic<bool> ConnectRaceTest::disconnectFromCallback{false};
std::atomic<int> ConnectRaceTest::inCallback{0};

TEST_P(ConnectRaceTest, ConnectAndDisconnectFromManyThreadsNeverBreakTheLink) {
  const int threads = ThreadCount();
  {
    CapturedStdout quiet;
    EXPECT_EQ(Race(GetParam()), 0);
  }
  ASSERT_EQ(Connect(), RESULT_OK);
  int version = 0;
  EXPECT_EQ(GetMCUVersion(&version), RESULT_OK);
  EXPECT_EQ(version, 3);
  Disconnect();
  // Callback workers that were busy when the link closed end by themselves.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ThreadCount() > threads - 2 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(ThreadCount(), threads - 2);  // without this fixture's receiver and parked worker
}

INSTANTIATE_TEST_SUITE_P(Racers, ConnectRaceTest, ::testing::Values(2, 8));

}  // namespace
