// SPDX-License-Identifier: MIT
// A host that loads the library at run time and unloads it: after Disconnect
// and dlclose no library thread is left, and a callback still running when the
// host unloads returns safely.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "Kavrel.h"
#include "process_counts.h"
#include "simulator.h"

namespace {

// The exports a plugin host looks up.
struct LoadedLibrary {
  LoadedLibrary() : handle(dlopen(KAVREL_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {
    if (handle == nullptr) return;
    connect = reinterpret_cast<int (*)()>(dlsym(handle, "Connect"));
    disconnect = reinterpret_cast<void (*)()>(dlsym(handle, "Disconnect"));
    registerAlarm = reinterpret_cast<void (*)(SystemAlarmCallBackFunction)>(
        dlsym(handle, "RegisterSystemAlarmCallBackFunction"));
  }
  bool Complete() const { return connect && disconnect && registerAlarm; }
  void Close() {
    if (handle != nullptr) dlclose(handle);
    handle = nullptr;
  }

  void* handle;
  int (*connect)() = nullptr;
  void (*disconnect)() = nullptr;
  void (*registerAlarm)(SystemAlarmCallBackFunction) = nullptr;
};

// What the callback saw, and a gate that holds it while the test unloads.
struct CallbackLog {
  std::mutex mutex;
  std::condition_variable changed;
  int calls = 0;
  int returned = 0;
  bool holdOpen = false;
};
CallbackLog g_log;

void OnAlarm(int) {
  std::unique_lock<std::mutex> lock(g_log.mutex);
  ++g_log.calls;
  g_log.changed.notify_all();
  g_log.changed.wait_for(lock, std::chrono::seconds(30), [] { return !g_log.holdOpen; });
  ++g_log.returned;
  g_log.changed.notify_all();
}

bool WaitFor(int& counter, int value) {
  std::unique_lock<std::mutex> lock(g_log.mutex);
  return g_log.changed.wait_for(lock, std::chrono::seconds(30), [&] { return counter >= value; });
}

class UnloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim_.Start(&error)) << error;
    ::setenv("KAVREL_SERIAL_PORT", sim_.SlavePath().c_str(), 1);
    ::setenv("KAVREL_TRACE", "0", 1);
    std::lock_guard<std::mutex> lock(g_log.mutex);
    g_log.calls = g_log.returned = 0;
  }
  void TearDown() override { ::unsetenv("KAVREL_TRACE"); }

  // dlopen, a notification to a callback, Disconnect, dlclose.
  void LoadNotifyUnload(int round, bool holdCallback) {
    LoadedLibrary library;
    ASSERT_NE(library.handle, nullptr) << dlerror();
    ASSERT_TRUE(library.Complete());
    library.registerAlarm(OnAlarm);
    ASSERT_EQ(library.connect(), RESULT_OK);
    {
      std::lock_guard<std::mutex> lock(g_log.mutex);
      g_log.holdOpen = holdCallback;
    }
    ASSERT_EQ(sim_.Command("notify alarm 5"), "ok");
    ASSERT_TRUE(WaitFor(g_log.calls, round));
    library.registerAlarm(nullptr);
    library.disconnect();
    library.Close();
  }

  // Library threads may still be leaving a callback that just returned.
  static void ExpectThreadCountBackTo(int threads) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ThreadCount() > threads && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(ThreadCount(), threads);
  }

  kavrel::sim::Simulator sim_;
};

TEST_F(UnloadTest, EveryLibraryThreadEndsAfterDisconnectAndDlclose) {
  const int threads = ThreadCount();
  for (int round = 1; round <= 20; ++round) {
    SCOPED_TRACE(round);
    LoadNotifyUnload(round, false);
    ASSERT_TRUE(WaitFor(g_log.returned, round));
    ExpectThreadCountBackTo(threads);
  }
}

TEST_F(UnloadTest, ACallbackStillRunningAtUnloadReturnsSafely) {
  const int threads = ThreadCount();
  LoadNotifyUnload(1, true);
  {
    std::lock_guard<std::mutex> lock(g_log.mutex);
    g_log.holdOpen = false;
  }
  g_log.changed.notify_all();
  ASSERT_TRUE(WaitFor(g_log.returned, 1));
  ExpectThreadCountBackTo(threads);
}

}  // namespace
