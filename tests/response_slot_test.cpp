// SPDX-License-Identifier: MIT
// A response slot on its own, with a receiver completing it while the next
// transaction resets it. Kept apart from the tests over the exports: it uses
// the library's internals only.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Kavrel.h"
#include "slots.h"

// A late reply completes its slot just as the next transaction of the same
// export resets it: the slot is then either reset (the reply discarded) or
// signalled with the reply's content, never signalled with nothing in it.
TEST(ResponseSlotTest, AReplyRacingWithTheResetNeverSignalsWithoutItsContent) {
  kavrel::ResponseSlot slot;
  std::atomic<bool> stop{false};
  std::thread receiver([&] {
    while (!stop) slot.Complete(kavrel::Packet{}, [](kavrel::SlotContent& c) { c.status = RESULT_OK; });
  });
  int emptySignals = 0;
  for (int i = 0; i < 20000; ++i) {
    slot.Reset();
    if (slot.event().Wait(std::chrono::milliseconds(0)) && slot.Take(0).status != RESULT_OK) ++emptySignals;
  }
  stop = true;
  receiver.join();
  EXPECT_EQ(emptySignals, 0);
}
