// Notifications from the controller reach the registered callbacks of
// Kavrel.dll's host on library threads.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "link_fixture.h"

namespace {

using Event = std::pair<char, int>;  // kind ('k', 'a', 'b') and value

// What the callbacks saw. Callbacks are plain functions, so the record is
// global and never destroyed: they run on library threads.
struct Record {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Event> events;
  int exportResult = 0;

  void Add(char kind, int value) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      events.emplace_back(kind, value);
    }
    changed.notify_all();
  }
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [&] { return events.size() >= n; });
  }
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex);
    events.clear();
    exportResult = 0;
  }
};

Record* const g_record = new Record;

void OnKey() { g_record->Add('k', 0); }
void OnAlarm(int value) { g_record->Add('a', value); }
void OnBattery(int value) { g_record->Add('b', value); }

// An export called from a callback: it must not run on the receiver thread or
// under the library lock, or it would time out.
void OnKeyCallingAnExport() {
  int version = 0;
  g_record->exportResult = GetMCUVersion(&version);
  g_record->Add('k', version);
}

class NotifyTest : public LinkTest {
 protected:
  void SetUp() override {
    g_record->Clear();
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
  }
};

}  // namespace

TEST_F(NotifyTest, EachNotificationReachesItsCallbackWithItsValue) {
  Sim("notify key 0x81");
  Sim("notify alarm 0x1F");
  Sim("notify battery 9");
  ASSERT_TRUE(g_record->WaitFor(3));
  auto events = g_record->Events();
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<Event>{{'a', 0x1F}, {'b', 9}, {'k', 0}}));
}

TEST_F(NotifyTest, ACallbackMayCallAnExport) {
  Sim("set mcu-version 3");
  RegisterKeyCallBackFunction(OnKeyCallingAnExport);
  Sim("notify key");
  ASSERT_TRUE(g_record->WaitFor(1));
  EXPECT_EQ(g_record->exportResult, RESULT_OK);
  EXPECT_EQ(g_record->Events()[0], std::make_pair('k', 3));
}

TEST_F(NotifyTest, RegistrationsSurviveDisconnectAndConnect) {
  Disconnect();
  ASSERT_EQ(Connect(), RESULT_OK);
  Sim("notify battery 8");
  ASSERT_TRUE(g_record->WaitFor(1));
  EXPECT_EQ(g_record->Events()[0], std::make_pair('b', 8));
}
