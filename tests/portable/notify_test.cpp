// SPDX-License-Identifier: MIT
// Notifications from the controller reach the registered callbacks on library
// threads, on Linux and under Wine alike.
#include "notify_fixture.h"

// Has the simulator send notifications and checks which callback recorded them and with what
// value. The fixture registers its callbacks before it connects, and a test swaps them as needed.
// Callbacks run on library threads, so a test waits for the number of events it expects before it
// reads the record.
TEST_F(NotifyTest, EachNotificationReachesItsCallbackWithItsValue) {
  Sim("notify key 0x81");
  Sim("notify alarm 0");
  Sim("notify alarm 0x1F");
  Sim("notify battery 9");
  ASSERT_TRUE(record_.WaitFor(4));
  auto events = record_.Events();
  // Arrival order is not relied on; pairs sort by kind, then value.
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<Event>{{'a', 0}, {'a', 0x1F}, {'b', 9}, {'k', 0}}));
}

TEST_F(NotifyTest, ACallbackMayCallAnExport) {
  Sim("set mcu-version 3");
  RegisterKeyCallBackFunction(OnKeyCallingAnExport);
  Sim("notify key");
  ASSERT_TRUE(record_.WaitFor(1));
  // Safe to read after WaitFor, because the callback stores the result before it adds its event.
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
  // Registered only after the query's reply, so alarm 2 has already met an empty registration.
  RegisterSystemAlarmCallBackFunction(OnAlarm);
  SendMarkerAndWait(2);
  EXPECT_EQ(record_.Events(), (std::vector<Event>{{'A', 1}, {'a', 0x42}}));
}

TEST_F(NotifyTest, RegistrationsSurviveDisconnectAndConnect) {
  Disconnect();
  ASSERT_EQ(Connect(), RESULT_OK);
  Sim("notify battery 8");
  ASSERT_TRUE(record_.WaitFor(1));
  EXPECT_EQ(record_.Events()[0], std::make_pair('b', 8));
}
