// SPDX-License-Identifier: MIT
// Callbacks registered for every notification, and a record of what they saw.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "link_fixture.h"

using Event = std::pair<char, int>;  // kind ('k', 'a', 'b') and value

// What the callbacks saw. The callbacks are plain functions, so the record is
// global; it outlives every test because callbacks run on library threads.
struct Record {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Event> events;
  int exportResult = 0;
  std::atomic<bool> block{false};
  std::atomic<int> running{0};
  std::atomic<int> maxRunning{0};

  void Add(char kind, int value) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      events.emplace_back(kind, value);
    }
    changed.notify_all();
  }
  bool WaitFor(size_t n, int ms = 10000) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return events.size() >= n; });
  }
  // Until at least n blocking callbacks have run side by side.
  bool WaitForRunningSideBySide(int n) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (maxRunning.load() < n && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return maxRunning.load() >= n;
  }
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex);
    events.clear();
    exportResult = 0;
    maxRunning = 0;
  }
  // Waits until no callback has added anything for a while.
  void WaitUntilQuiet() {
    size_t last = SIZE_MAX;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const size_t now = Events().size();
      if (now == last && running.load() == 0) return;
      last = now;
    }
  }
};

inline Record* const g_record = new Record;

inline void OnKey() { g_record->Add('k', 0); }
inline void OnAlarm(int value) { g_record->Add('a', value); }
inline void OnBattery(int value) { g_record->Add('b', value); }
inline void OnAlarmOther(int value) { g_record->Add('A', value); }

// Calls an export from the callback: it must not run on the receiver thread or
// under the library lock, or this would time out.
inline void OnKeyCallingAnExport() {
  int version = 0;
  g_record->exportResult = GetMCUVersion(&version);
  g_record->Add('k', version);
}

class NotifyTest : public LinkTest {
 protected:
  void SetUp() override {
    record_.Clear();
    RegisterKeyCallBackFunction(OnKey);
    RegisterSystemAlarmCallBackFunction(OnAlarm);
    ExBat_RegisterBatteryCallBackFunction(OnBattery);
    LinkTest::SetUp();
  }
  void TearDown() override {
    LinkTest::TearDown();
    RegisterKeyCallBackFunction(nullptr);
    RegisterSystemAlarmCallBackFunction(nullptr);
    ExBat_RegisterBatteryCallBackFunction(nullptr);
    record_.block = false;
  }

  // A notification that must call back: the marker that the ones before it were
  // handled, since the receiver takes the line in order.
  void SendMarkerAndWait(size_t expectedEvents) {
    Sim("notify alarm 0x42");
    ASSERT_TRUE(record_.WaitFor(expectedEvents));
  }

  Record& record_ = *g_record;
};
