// SPDX-License-Identifier: MIT
// The configuration page pattern, through a page declared the way the real
// pages are: tables over real library queries and settings, answered by the
// simulator, with the test firing the page's timers.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>

#include "catalogue_read.h"
#include "pattern_page.h"

namespace kavrel::test {

using namespace ui;

namespace {

// Tests the behaviour shared by the configuration pages on a small pattern page: timed refresh,
// polling with its pauses, buttons that set and read back, and selectors that follow the first
// read. Timer 1 drives the refresh and timer 2 the polling, and both advance just when a test
// fires them. Requests counted on the simulated line show how much was sent, while field texts and
// the status show what the user would see. The last tests need no page and check the text formats
// and the lookup of catalogue names.
TEST_F(ConfigPageTest, RefreshRunsOneReadPerTimerEventOnceUntilRearmed) {
  page->StartRefresh();
  ASSERT_EQ(Timers().Starts(), (std::vector<std::pair<int, int>>{{1, 0}}));

  // Each firing sends one request and sets the timer to 100 ms for the next step; after the fifth
  // the period is -1, meaning stopped. Selecting the page in between must not set the step back.
  for (unsigned step = 0; step < 5; ++step) {
    const size_t requests = line.Requests();
    ASSERT_TRUE(Timers().Fire(1));
    EXPECT_EQ(line.Requests(), requests + 1);
    EXPECT_EQ(page->RefreshStep(), step + 1);
    EXPECT_EQ(Timers().Period(1), step < 4 ? 100 : -1);
    page->StartRefresh();  // selected again while under way
  }
  const std::map<int, std::string> expected = {{2001, "Disable"}, {2002, "SIM Card 1"}, {2003, "50 Hz"},
                                               {2004, "12.3 V"},  {2005, "Disable"},    {2006, "60 Sec"}};
  for (const auto& [field, text] : expected) EXPECT_EQ(Text(field), text) << field;
  // The first start with period 0 and four restarts at 100 ms make five. Selecting the page again
  // added none.
  EXPECT_EQ(Timers().Starts().size(), 5u);

  // Rearming clears the first-show count, which is what lets StartRefresh run the sequence from
  // step 0 again.
  page->Rearm();
  EXPECT_EQ(page->FirstShow(), 0u);
  page->StartRefresh();
  EXPECT_EQ(Timers().Starts().back(), (std::pair<int, int>{1, 0}));
  EXPECT_EQ(page->RefreshStep(), 0u);
  EXPECT_EQ(Timers().FireUntilStopped(1), 5);
}

// The commands prepare the simulator, read picks one of the pattern page's reads, and fields holds
// the texts that read should write.
struct ReadCase {
  const char* name;
  std::vector<std::string> commands;
  int read;
  std::map<int, const char*> fields;
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadTextTest : public ConfigPageTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadTextTest, WritesOnlyItsOwnFields) {
  Commands(GetParam().commands);
  // With the marker in all the pattern's fields, a read that wrote outside its own would be
  // noticed.
  MarkUnwritten(kPatternFields);

  Read(GetParam().read);

  ExpectFields(kPatternFields, GetParam().fields);
}

// A failed read writes "?" unless the item has its own failure text, such as "? Hz", and a read
// with two fields writes it in both. The supply voltage is in tenths, so 90 becomes 9.0 V.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadTextTest,
    ::testing::Values(ReadCase{"table", {"set wake-on-lan 1"}, kReadWakeOnLan, {{2001, "Enable"}}},
                      ReadCase{"outside_table", {"set wake-on-lan 2"}, kReadWakeOnLan, {{2001, "Undefined"}}},
                      ReadCase{"leading_argument", {"set sim2 0"}, kReadSim2, {{2002, "SIM Card 2"}}},
                      ReadCase{"format", {"set input-frequency 60"}, kReadFrequency, {{2003, "60 Hz"}}},
                      ReadCase{"own_failure_text", {"fault silent count 1"}, kReadFrequency, {{2003, "? Hz"}}},
                      ReadCase{"volts", {"set supply-voltage 90"}, kReadVoltage, {{2004, "9.0 V"}}},
                      ReadCase{"two_fields",
                               {"set watchdog 128", "set watchdog-timeout 200"},
                               kReadWatchdog,
                               {{2005, "Enable"}, {2006, "200 Sec"}}},
                      ReadCase{"failure", {"fault silent count 1"}, kReadWatchdog, {{2005, "?"}, {2006, "?"}}}),
    CaseName());

// The buttons of a page whose values were never read.
class SettingTest : public ConfigPageTest, public ::testing::WithParamInterface<ButtonCase> {};

// The case is run on a page without earlier reads, so the only choices in the selectors are those
// the case makes.
TEST_P(SettingTest, ReportsAndRereadsAfterSuccessOnly) { ClickCase(GetParam(), kPatternFields); }

// The argument sent need not be the item's index. The watchdog list starts at 3, so item 0 sends 3
// and item 252 sends 255. For the SIM choice, item 1 sends 0, read back as "SIM Card 2". As on the
// real pages, success costs two requests and refusal one.
INSTANTIATE_TEST_SUITE_P(
    Buttons, SettingTest,
    ::testing::Values(ButtonCase{"selected_index",
                                 {{3001, 1}},
                                 {},
                                 4001,
                                 "Set Wake On Lan Success.",
                                 2,
                                 {{2001, "Enable"}},
                                 {{"wake-on-lan", "1"}}},
                      ButtonCase{
                          "refused", {{3001, 1}}, {"fault status 0"}, 4001, "Set Wake On Lan Failed!!!", 1, {}, {}},
                      ButtonCase{"fixed_argument",
                                 {{3002, 1}},
                                 {},
                                 4002,
                                 "Set SIM Card Select Success.",
                                 2,
                                 {{2002, "SIM Card 2"}},
                                 {{"sim2", "0"}}},
                      ButtonCase{"offset_first_item",
                                 {{3003, 0}},
                                 {},
                                 4003,
                                 "Set Watchdog Timer Success.",
                                 2,
                                 {{2005, "Disable"}, {2006, "3 Sec"}},
                                 {{"watchdog-timeout", "3"}}},
                      ButtonCase{"offset_last_item",
                                 {{3003, 252}},
                                 {},
                                 4003,
                                 "Set Watchdog Timer Success.",
                                 2,
                                 {{2005, "Disable"}, {2006, "255 Sec"}},
                                 {{"watchdog-timeout", "255"}}},
                      // Nothing chosen: the button is disabled and sends nothing.
                      ButtonCase{"no_selection", {}, {}, 4004, "unchanged", 0, {}, {{"wake-on-lan", "0"}}}),
    CaseName());

// Button 4005 reads a value and 4006 runs an action of the page. Neither is a setting, so the
// status keeps its text.
TEST_F(ConfigPageTest, ReadAndActionButtonsWriteNoStatus) {
  line.Command("set input-frequency 61");

  Click(4005);
  Click(4006);

  EXPECT_EQ(Text(2003), "61 Hz");
  EXPECT_EQ(page->actions, 1);
  EXPECT_EQ(status.text, "unchanged");
}

TEST_F(ConfigPageTest, PollingReadsOnlyWhileVisibleAndKeepsRunning) {
  page->StartPolling(400);
  EXPECT_EQ(Timers().Period(2), 400);

  // The 400 ms given to StartPolling hold for the first tick; after that the page's own 200 ms
  // apply, hidden or not. A hidden tick sends nothing but still sets the timer again, so polling
  // goes on when the page returns.
  for (bool visible : {false, true, false}) {
    ShowPage(*page, visible);
    const size_t requests = line.Requests();
    ASSERT_TRUE(Timers().Fire(2));
    EXPECT_EQ(line.Requests(), requests + (visible ? 1 : 0));
    EXPECT_EQ(Timers().Period(2), 200);
  }
  EXPECT_EQ(Text(2004), "12.3 V");
}

// A silent controller pauses the polling (the main window says why); a probe
// every few seconds goes on with the phases, and the first that succeeds
// resumes.
TEST_F(ConfigPageTest, FailedPollPausesAndAProbeResumesIt) {
  ShowPage(*page, true);
  page->StartPolling(400);
  MarkUnwritten(kPatternFields);
  line.Command("fault silent always");

  ASSERT_TRUE(Timers().Fire(2));  // phase 0: voltage
  EXPECT_TRUE(page->PollingPaused());
  EXPECT_EQ(Timers().Period(2), CConfigPage::kProbeMs);
  EXPECT_EQ(Text(2004), "?");

  const size_t requests = line.Requests();
  ASSERT_TRUE(Timers().Fire(2));  // phase 1: the first read fails, the second still runs
  // A phase may hold several reads, and a failure does not cut it short: both requests are sent
  // even though the first gets no reply.
  EXPECT_EQ(line.Requests(), requests + 2);
  EXPECT_TRUE(page->PollingPaused());

  line.Command("fault clear");
  ASSERT_TRUE(Timers().Fire(2));  // phase 0 again
  EXPECT_FALSE(page->PollingPaused());
  // Pausing and resuming leave the status alone.
  EXPECT_EQ(status.text, "unchanged");
  EXPECT_EQ(Timers().Period(2), 200);
  EXPECT_EQ(Text(2004), "12.3 V");
}

TEST_F(ConfigPageTest, ResumingLeavesTheMessageOfASettingInPlace) {
  Select(3001, 1);
  ShowPage(*page, true);
  page->StartPolling(400);
  // The silence covers one request, which the next poll uses up. The click then reaches a working
  // controller while polling is still paused, and its message has to survive the tick that resumes
  // it.
  line.Command("fault silent count 1");
  ASSERT_TRUE(Timers().Fire(2));
  ASSERT_TRUE(page->PollingPaused());
  Click(4001);
  ASSERT_TRUE(Timers().Fire(2));
  EXPECT_FALSE(page->PollingPaused());
  EXPECT_EQ(status.text, "Set Wake On Lan Success.");
}

TEST_F(ConfigPageTest, ReadSeriesPausesBetweenCallsOnTheControllerThread) {
  const size_t requests = line.Requests();

  page->RunReads({kReadWakeOnLan, kReadFrequency, kReadVoltage}, 50);
  // The reads run on the controller thread, so they must have finished before requests and pauses
  // are counted. Three reads have two gaps of 50 ms.
  fakes.Settle();

  EXPECT_EQ(line.Requests(), requests + 3);
  EXPECT_EQ(fakes.clock.Sleeps(), (std::vector<int>{50, 50}));
  EXPECT_EQ(Text(2003), "50 Hz");
}

// Each selector takes the item of the first good read of its value, then keeps
// whatever the person or that read chose.
TEST_F(ConfigPageTest, SelectorsStartFromTheFirstGoodReadThenKeepTheirItem) {
  line.Command("set watchdog-timeout 200");
  // One silent request makes the first read fail without using up the selector's only chance to
  // follow a read.
  line.Command("fault silent count 1");
  Read(kReadWakeOnLan);  // fails: the selector waits for a good read
  line.Command("set wake-on-lan 1");
  Read(kReadWakeOnLan);
  Read(kReadWatchdog);
  EXPECT_EQ(page->SelectedIndex(3001), 1);
  // The list starts at 3 seconds, so 200 seconds is item 200 - 3 = 197.
  EXPECT_EQ(page->SelectedIndex(3003), 197);  // 200 seconds

  line.Command("set wake-on-lan 0");
  Read(kReadWakeOnLan);
  EXPECT_EQ(Text(2001), "Disable");
  // The field follows the new value, but the selector keeps its item, so a choice not yet sent is
  // not overwritten.
  EXPECT_EQ(page->SelectedIndex(3001), 1);

  // Here the person chooses before any read. A sim2 value of 0 matches item 1 already, so the
  // later value 1 is the one that would move the selector if reads still could.
  Select(3002, 1);
  line.Command("set sim2 0");
  Read(kReadSim2);
  EXPECT_EQ(page->SelectedIndex(3002), 1);
  line.Command("set sim2 1");
  Read(kReadSim2);
  EXPECT_EQ(page->SelectedIndex(3002), 1);
}

TEST_F(ConfigPageTest, FailedSettingSaysWhyBesideItsMessage) {
  struct Case {
    const char* fault;
    const char* reason;
  };
  // Status 0 is reported by its result name and 7 by its number. After a timeout the outcome is
  // unknown, so the reason says so instead of claiming that nothing changed.
  const Case cases[] = {{"fault status 0", "the controller refused or failed (RESULT_FAILED)"},
                        {"fault status 7", "the controller refused (status byte 7)"},
                        {"fault silent count 2",
                         "no reply (RESULT_TIMEOUT): the setting may or may not have been "
                         "applied; it is read again as soon as the controller answers"}};
  Select(3001, 1);
  for (const Case& c : cases) {
    line.Command(c.fault);
    Click(4001);
    EXPECT_EQ(status.text, "Set Wake On Lan Failed!!!") << c.fault;
    EXPECT_EQ(status.reason, c.reason) << c.fault;
  }
  EXPECT_FALSE(Enabled(*page, 4004));  // no item selected
}

// The second click comes while the first one's call waits for a slow reply.
TEST_F(ConfigPageTest, AButtonWithWorkUnderWayDoesNotQueueItAgain) {
  // The 300 ms delay keeps the first call waiting for its reply when the second click arrives.
  line.Command("fault delay 300");
  Select(3001, 0);
  const size_t requests = line.Requests();

  // The free function is used for both clicks, and Settle is called only after the second, so the
  // first is still under way in between.
  test::Click(*page, 4001);
  test::Click(*page, 4001);
  fakes.Settle();

  EXPECT_EQ(line.Requests(), requests + 2);  // one setting, one read back
  Click(4001);
  // Once the work is done the button takes clicks again, with another setting and another read
  // back.
  EXPECT_EQ(line.Requests(), requests + 4);
}

TEST_F(ConfigPageTest, SelectorsHoldTheirItemsWithNoChoiceUntilARead) {
  const std::vector<std::string> timeouts = Items(3003);
  // The values 3 to 255 make 253 items.
  EXPECT_EQ(timeouts.size(), 253u);
  EXPECT_EQ(timeouts.back(), "255");
  EXPECT_EQ(page->SelectedIndex(3001), -1);  // set by a read
  EXPECT_EQ(page->SelectedIndex(3004), -1);
  // Control 2001 is a value field, not a selector, and asking for its index also gives -1.
  EXPECT_EQ(page->SelectedIndex(2001), -1);
}

struct TextCase {
  ValueText text;
  int value;
  const char* expected;
};

// An index beyond a table or below zero gives "Undefined" rather than reading outside it. The
// format pads to two digits, so 5 becomes 05 and 12 stays as it is. Millivolts are shown with one
// decimal, 12345 as 12.3 V, and letters count from 0, so 2 is C.
TEST(ValueTextTest, TablesFormatsAndUnits) {
  const vocabulary::Format& millivolts = vocabulary::formats::kMillivolts;
  const vocabulary::Format& letter = vocabulary::formats::kLetter;
  const TextCase cases[] = {
      {Table({"OFF", "ON"}), 1, "ON"},
      {Table({"OFF", "ON"}), 2, "Undefined"},
      {Table({"OFF", "ON"}), -1, "Undefined"},
      {Format("KRL4N%02d"), 5, "KRL4N05"},
      {Format("KRL4N%02d"), 12, "KRL4N12"},
      {From(millivolts), 24500, "24.5 V"},
      {From(millivolts), 12345, "12.3 V"},
      {From(letter), 0, "A"},
      {From(letter), 2, "C"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(c.text(c.value), c.expected) << c.expected;
}

// A page that names what the catalogue does not hold is not built at all,
// rather than reading another item or showing another field.
TEST(CatalogueReadTest, AMistakenNameStopsThePageBeingBuilt) {
  // Each mistake is wrapped in its own function, so that one throwing does not keep the others
  // from being tried.
  const std::function<void()> mistakes[] = {
      [] { ReadItem("volt", {ShowField(1, "voltage")}); },
      [] { ReadItem("voltage", {ShowField(1, "volts")}); },
      [] { ReadItem("sim", {ShowField(1, "sim")}); },             // the module is missing
      [] { ReadItem("sim", 5, {ShowField(1, "sim")}); },          // modules are 1 to 4
      [] { ReadItem("voltage", 1, {ShowField(1, "voltage")}); },  // the item has no index
      [] { ReadItem("rtc-time", {ShowField(1, "hour")}); },       // the item can only be set
      [] { AskItem("wwan4"); },
      [] { FieldText("wifi", "bt"); },
  };
  for (size_t i = 0; i < std::size(mistakes); ++i) EXPECT_THROW(mistakes[i](), std::logic_error) << i;
  // Module 4 is the highest valid one, so the same call with a correct number must pass.
  EXPECT_NO_THROW(ReadItem("sim", 4, {ShowField(1, "sim")}));
}

}  // namespace
}  // namespace kavrel::test
