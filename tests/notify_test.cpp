// SPDX-License-Identifier: MIT
// Notifications on Linux: frames the library must ignore, and a storm of them
// with callbacks that block (the tests Windows shares are in
// portable/notify_test.cpp).
#include "notify_fixture.h"
#include "process_counts.h"
#include "sim_fixture.h"

namespace {

// Sends the library notifications from the simulator and compares what its callbacks recorded in
// the shared record. The blocking callback counts itself in, raises the highest count seen, then
// waits until the test clears the block flag before it records its event. That lets a test hold
// many callbacks open at once and look at threads and commands meanwhile.
void OnAlarmBlocking(int value) {
  const int now = ++g_record->running;
  int seen = g_record->maxRunning.load();
  // A failed exchange reloads seen, so the loop ends once this count is stored or another thread
  // has stored one at least as high.
  while (now > seen && !g_record->maxRunning.compare_exchange_weak(seen, now)) {
  }
  while (g_record->block.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  --g_record->running;
  g_record->Add('a', value);
}

}  // namespace

TEST_F(NotifyTest, IgnoredNotificationsCallNothing) {
  Sim("notify key 0x80");
  ASSERT_TRUE(TestSimulator().Send({0xF1, 0x00, 0x04, 0x03, 0x01, 0x02, 0x5F, 0xF2}));  // alarm with two data bytes
  Bytes twoBytes = {0x00, 0x04, 0x03, 0x01, 0x02};
  Bytes unknown = {0x00, 0x04, 0x02, 0x07};
  for (Bytes* p : {&twoBytes, &unknown}) {
    // The checksum is computed over the finished bytes, so these frames have to be ignored for
    // their content.
    p->push_back(kavrel::Crc8(p->data(), p->size()));
    Bytes frame(kavrel::MaxFrameSize(p->size()));
    frame.resize(kavrel::EncodeFrame(frame.data(), p->data(), p->size()));
    ASSERT_TRUE(TestSimulator().Send(frame));
  }
  Sim("notify battery 3 bad-checksum");
  // The marker is sent last, so its lone event shows that nothing sent earlier called back.
  SendMarkerAndWait(1);
  EXPECT_EQ(record_.Events(), (std::vector<Event>{{'a', 0x42}}));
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
  // Callbacks sleep while the flag is set, so it must be cleared before waiting for quiet.
  record_.block = false;
  record_.WaitUntilQuiet();
  const auto events = record_.Events();
  ASSERT_GE(events.size(), 100u);
  EXPECT_LE(events.size(), 3000u);
  EXPECT_EQ(events[0], std::make_pair('a', 7));
}
