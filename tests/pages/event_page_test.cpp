// SPDX-License-Identifier: MIT
// The System Event page: notifications from the simulator reach the library's
// callbacks on its own threads and end up as entries in the page's list.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Kavrel.h"
#include "dialogconfigtab7.h"
#include "page_fixture.h"

namespace kavrel::test {
namespace {

using Texts = std::vector<std::string>;

// The stamp expected while the fake clock stands still, with the space that parts it from the
// text.
const std::string kStamp = "2021/3/9 8:5:3 ";

// The stamp of an entry added the given seconds after 2021/3/9 8:05:03, within
// the day.
std::string StampAfter(int seconds) {
  // Counts in seconds of the day: the start is 29103, and 57 seconds later is 29160, which prints
  // as 8:6:0.
  const int time = ((8 * 60) + 5) * 60 + 3 + seconds;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "2021/3/9 %d:%d:%d ", time / 3600, time / 60 % 60, time % 60);
  return stamp;
}

// Events travel from the simulator through the library's threads to the page, so tests wait for
// entries before comparing them.
class EventPageTest : public ::testing::Test {
 protected:
  // A failed connection is fatal here, and gtest then skips the test body, which would otherwise
  // use a null page.
  void SetUp() override {
    ASSERT_EQ(Connect(), RESULT_OK);
    page = std::make_unique<CDialogConfigTab7>(ui::PageContext{fakes.services, nullptr});
  }
  // Disconnecting comes first, so that no callback can arrive for a page that is being destroyed.
  void TearDown() override {
    Disconnect();
    page.reset();
  }

  // The qualifier is needed: inside the class the member's name hides the free function.
  Texts Entries() const { return test::Entries(*page, CDialogConfigTab7::kEventList); }
  static Texts Stamped(const Texts& texts) {
    Texts entries;
    for (const std::string& text : texts) entries.push_back(kStamp + text);
    return entries;
  }
  // Accepts more entries than asked for; the exact comparison that follows catches the surplus.
  bool WaitForEntries(size_t count) {
    return WaitUntil([&] { return Entries().size() >= count; });
  }

  // Declared first and so destroyed last, after the page and the fakes.
  ControllerLine line;
  FakeServices fakes;
  std::unique_ptr<CDialogConfigTab7> page;
};

struct AlarmCase {
  const char* name;
  int value;
  Texts texts;
};
// Found by gtest through the argument's namespace, so failures print the case's name instead of
// its bytes.
void PrintTo(const AlarmCase& c, std::ostream* os) { *os << c.name; }

class AlarmTest : public EventPageTest, public ::testing::WithParamInterface<AlarmCase> {};

TEST_P(AlarmTest, AddsOneEntryPerBitInTableOrder) {
  line.Command("notify alarm " + std::to_string(GetParam().value));
  // Events arrive in order, so once the entry for 16 (bit 4) is there, the earlier alarm has been
  // handled too.
  if (GetParam().texts.empty()) {
    // Nothing to wait for: a later alarm with an entry shows the first added
    // none.
    line.Command("notify alarm 16");
    ASSERT_TRUE(WaitForEntries(1));
    EXPECT_EQ(Entries(), Stamped({"Fan error"}));
    return;
  }
  ASSERT_TRUE(WaitForEntries(GetParam().texts.size()));
  EXPECT_EQ(Entries(), Stamped(GetParam().texts));
}

// Bits 0 to 4 have texts, in that order; 0x11 sets bits 0 and 4. Bits 5 to 7, which make up 0xE0,
// add nothing.
INSTANTIATE_TEST_SUITE_P(Bits, AlarmTest,
                         ::testing::Values(AlarmCase{"voltages", 0x03, {"Over voltage", "Lower voltage"}},
                                           AlarmCase{"all",
                                                     0x1F,
                                                     {"Over voltage", "Lower voltage", "Over temperature",
                                                      "Lower temperature", "Fan error"}},
                                           AlarmCase{"first_and_last", 0x11, {"Over voltage", "Fan error"}},
                                           AlarmCase{"high_bits_only", 0xE0, {}}, AlarmCase{"none", 0x00, {}}),
                         CaseName());

// Calls the page directly, without the simulator, so the times can be chosen freely.
TEST_F(EventPageTest, EntryTimesHaveNoLeadingZeros) {
  struct Case {
    ui::LocalTime time;
    const char* entry;
  };
  const Case cases[] = {{{2020, 1, 3, 9, 5, 7}, "2020/1/3 9:5:7 Sleep Key"},
                        {{2021, 3, 9, 8, 5, 3}, "2021/3/9 8:5:3 Sleep Key"},
                        {{2023, 12, 31, 23, 59, 59}, "2023/12/31 23:59:59 Sleep Key"},
                        {{2024, 10, 10, 0, 0, 0}, "2024/10/10 0:0:0 Sleep Key"}};
  for (const Case& c : cases) {
    fakes.clock.time = c.time;
    page->AddEventEntry("Sleep Key");
    EXPECT_EQ(Entries().back(), c.entry);
  }
}

TEST_F(EventPageTest, ConcurrentCallbacksKeepTheNewestHundredInOrder) {
  constexpr int kEvents = 150;
  // The clock moves on a second per reading, which gives every event its own stamp.
  fakes.clock.step = 1;

  line.Command("flood alarm " + std::to_string(kEvents) + " 1");

  // The clock readings are counted because the list is full after 100 events and its size no
  // longer shows progress.
  ASSERT_TRUE(WaitUntil([&] { return fakes.clock.nowCalls == kEvents; }));
  const Texts entries = Entries();
  ASSERT_EQ(entries.size(), size_t{CDialogConfigTab7::kMaxEntries});
  for (int row = 0; row < CDialogConfigTab7::kMaxEntries; ++row) {
    // Row 0 holds event 50, at 8:5:53, and the last row event 149, at 8:7:32.
    EXPECT_EQ(entries[row], StampAfter(kEvents - CDialogConfigTab7::kMaxEntries + row) + "Over voltage") << row;
  }
  EXPECT_EQ(CaretEntry(*page, CDialogConfigTab7::kEventList), CDialogConfigTab7::kMaxEntries - 1);
}

struct SleepKeyCase {
  const char* name;
  bool resumes;
  Texts texts;
  std::vector<std::string> messages;
  std::vector<std::string> reasons;
};
void PrintTo(const SleepKeyCase& c, std::ostream* os) { *os << c.name; }

class SleepKeyTest : public EventPageTest, public ::testing::WithParamInterface<SleepKeyCase> {};

TEST_P(SleepKeyTest, ListsTheKeyBeforeSuspendingAndReportsTheOutcome) {
  Texts atSuspend;
  // Copies the list at the moment of the suspend request, which proves that the key was listed
  // before it.
  fakes.suspender.onSuspend = [&](const ui::SuspendDone& done) {
    atSuspend = Entries();
    const std::string refusal =
        "logind refused: Access denied "
        "(org.freedesktop.DBus.Error.AccessDenied)";
    done(GetParam().resumes, GetParam().resumes ? "" : refusal);
  };

  line.Command("notify key");

  // Both counts are needed: when refused, the list already has its one entry before the message
  // appears.
  ASSERT_TRUE(WaitUntil([&] {
    return Entries().size() == GetParam().texts.size() && fakes.modals.messages.size() == GetParam().messages.size();
  }));
  EXPECT_EQ(atSuspend, Stamped({"Sleep Key"}));
  EXPECT_EQ(Entries(), Stamped(GetParam().texts));
  EXPECT_EQ(fakes.modals.messages, GetParam().messages);
  EXPECT_EQ(fakes.modals.reasons, GetParam().reasons);
  for (const void* owner : fakes.modals.owners) EXPECT_EQ(owner, page.get());
  EXPECT_EQ(fakes.suspender.calls, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Suspend, SleepKeyTest,
    ::testing::Values(SleepKeyCase{"resumed", true, {"Sleep Key", "The system is suspended."}, {}, {}},
                      SleepKeyCase{"refused",
                                   false,
                                   {"Sleep Key"},
                                   {"Suspend Failed!!!"},
                                   {"logind refused: Access denied "
                                    "(org.freedesktop.DBus.Error.AccessDenied)"}}),
    CaseName());

TEST_F(EventPageTest, ClosingWhileTheKeyCallbackWaitsReleasesItAndTouchesNoPage) {
  ui::SuspendDone pending;
  // Keeps the completion without calling it, so the suspend stays unanswered while the page
  // closes.
  fakes.suspender.onSuspend = [&](ui::SuspendDone done) { pending = std::move(done); };
  line.Command("notify key");
  ASSERT_TRUE(WaitUntil([&] { return static_cast<bool>(pending); }));

  Disconnect();
  page.reset();
  // The late answer arrives after the page is gone and must neither touch it nor add an entry.
  pending(true, {});

  // A new connection and page show that the library still delivers events after the interrupted
  // callback.
  ASSERT_EQ(Connect(), RESULT_OK);
  page = std::make_unique<CDialogConfigTab7>(ui::PageContext{fakes.services, nullptr});
  line.Command("notify alarm 16");
  ASSERT_TRUE(WaitForEntries(1));
  EXPECT_EQ(Entries(), Stamped({"Fan error"}));
  EXPECT_TRUE(fakes.modals.messages.empty());
}

}  // namespace
}  // namespace kavrel::test
