// Notifications from the simulator to the registered callbacks.
#include <dirent.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "process_counts.h"
#include "sim_fixture.h"

namespace {

// What the callbacks saw. The callbacks are plain functions, so the record is
// global; it outlives every test because callbacks run on library threads.
struct Record {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<char, int>> events;  // kind ('k', 'a', 'b') and value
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
  std::vector<std::pair<char, int>> Events() {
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

Record* const g_record = new Record;

void OnKey() { g_record->Add('k', 0); }
void OnAlarm(int value) { g_record->Add('a', value); }
void OnBattery(int value) { g_record->Add('b', value); }
void OnAlarmOther(int value) { g_record->Add('A', value); }

// Calls an export from the callback: it must not run on the receiver thread or
// under the library lock, or this would time out.
void OnKeyCallingAnExport() {
  int version = 0;
  g_record->exportResult = GetMCUVersion(&version);
  g_record->Add('k', version);
}

void OnAlarmBlocking(int value) {
  const int now = ++g_record->running;
  int seen = g_record->maxRunning.load();
  while (now > seen && !g_record->maxRunning.compare_exchange_weak(seen, now)) {
  }
  while (g_record->block.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  --g_record->running;
  g_record->Add('a', value);
}

class NotifyTest : public SimTest {
 protected:
  void SetUp() override {
    record_.Clear();
    RegisterKeyCallBackFunction(OnKey);
    RegisterSystemAlarmCallBackFunction(OnAlarm);
    ExBat_RegisterBatteryCallBackFunction(OnBattery);
    SimTest::SetUp();
  }
  void TearDown() override {
    SimTest::TearDown();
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

}  // namespace

TEST_F(NotifyTest, EachNotificationReachesItsCallbackWithItsValue) {
  Sim("notify key 0x81");
  Sim("notify alarm 0");
  Sim("notify alarm 0x1F");
  Sim("notify battery 9");
  ASSERT_TRUE(record_.WaitFor(4));
  auto events = record_.Events();
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<std::pair<char, int>>{{'a', 0}, {'a', 0x1F}, {'b', 9}, {'k', 0}}));
}

TEST_F(NotifyTest, IgnoredNotificationsCallNothing) {
  Sim("notify key 0x80");
  ASSERT_TRUE(sim_.Send({0xF1, 0x00, 0x04, 0x03, 0x01, 0x02, 0x5F, 0xF2}));  // alarm with two data bytes
  Bytes twoBytes = {0x00, 0x04, 0x03, 0x01, 0x02};
  Bytes unknown = {0x00, 0x04, 0x02, 0x07};
  for (Bytes* p : {&twoBytes, &unknown}) {
    p->push_back(kavrel::Crc8(p->data(), p->size()));
    Bytes frame(kavrel::MaxFrameSize(p->size()));
    frame.resize(kavrel::EncodeFrame(frame.data(), p->data(), p->size()));
    ASSERT_TRUE(sim_.Send(frame));
  }
  Sim("notify battery 3 bad-checksum");
  SendMarkerAndWait(1);
  EXPECT_EQ(record_.Events(), (std::vector<std::pair<char, int>>{{'a', 0x42}}));
}

TEST_F(NotifyTest, ACallbackMayCallAnExport) {
  RegisterKeyCallBackFunction(OnKeyCallingAnExport);
  Sim("notify key");
  ASSERT_TRUE(record_.WaitFor(1));
  EXPECT_EQ(record_.exportResult, RESULT_OK);
  EXPECT_EQ(record_.Events()[0], std::make_pair('k', 3));
}

TEST_F(NotifyTest, ReplacedAndRemovedCallbacksAreNotCalledAfterwards) {
  RegisterSystemAlarmCallBackFunction(OnAlarmOther);
  Sim("notify alarm 1");
  ASSERT_TRUE(record_.WaitFor(1));
  RegisterSystemAlarmCallBackFunction(nullptr);
  Sim("notify alarm 2");
  int version = 0;
  ASSERT_EQ(GetMCUVersion(&version), RESULT_OK);  // its reply follows the notification on the line
  RegisterSystemAlarmCallBackFunction(OnAlarm);
  SendMarkerAndWait(2);
  EXPECT_EQ(record_.Events(), (std::vector<std::pair<char, int>>{{'A', 1}, {'a', 0x42}}));
}

TEST_F(NotifyTest, RegistrationsSurviveDisconnectAndConnect) {
  Disconnect();
  ASSERT_EQ(Connect(), RESULT_OK);
  Sim("notify battery 8");
  ASSERT_TRUE(record_.WaitFor(1));
  EXPECT_EQ(record_.Events()[0], std::make_pair('b', 8));
}

TEST_F(NotifyTest, AStormWithBlockingCallbacksKeepsThreadsBoundedAndCommandsWorking) {
  const int threads = ThreadCount();
  record_.block = true;
  RegisterSystemAlarmCallBackFunction(OnAlarmBlocking);
  Sim("flood alarm 3000 7");
  int version = 0;
  for (int i = 0; i < 20; ++i) ASSERT_EQ(GetMCUVersion(&version), RESULT_OK);
  EXPECT_LE(ThreadCount(), threads + 8);
  EXPECT_TRUE(record_.WaitForRunningSideBySide(2)) << "callbacks do not run side by side";
  record_.block = false;
  record_.WaitUntilQuiet();
  const auto events = record_.Events();
  ASSERT_GE(events.size(), 100u);
  EXPECT_LE(events.size(), 3000u);
  EXPECT_EQ(events[0], std::make_pair('a', 7));
}
