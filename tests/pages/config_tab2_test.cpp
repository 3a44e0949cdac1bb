// SPDX-License-Identifier: MIT
// The "Config 2" page against the simulator: the seven reads of its refresh,
// its buttons (the GPI "Get", the watchdog's two buttons, the time-out's
// offset), its texts, and "Load Default".
#include <gtest/gtest.h>

#include "dialogconfigtab2.h"
#include "page_fixture.h"

namespace kavrel::test {
namespace {

using C = CDialogConfigTab2;

// These 17 ids are split without overlap among the seven steps of the refresh plan below
// (4+4+4+1+1+2+1). A field added to the page belongs here and in exactly one step, and needs a
// default text in the plan. The list is also handed to RefreshSteps and to the button cases.
const std::vector<int> kFields = {
    C::kGpo1, C::kGpo2, C::kGpo3, C::kGpo4, C::kGpi1,      C::kGpi2,        C::kGpi3,     C::kGpi4,
    C::kLed1, C::kLed2, C::kLed3, C::kLed4, C::kWakeOnLan, C::kExternal12V, C::kWatchdog, C::kWatchdogTimeout,
    C::kGps};

// The selectors and the item each has at the start.
const std::map<int, int> kStartItems = {
    {C::kGpo1Selector, 1},      {C::kGpo2Selector, 1},        {C::kGpo3Selector, 1},     {C::kGpo4Selector, 1},
    {C::kLed1Selector, 0},      {C::kLed2Selector, 0},        {C::kLed3Selector, 0},     {C::kLed4Selector, 0},
    {C::kWakeOnLanSelector, 0}, {C::kExternal12VSelector, 1}, {C::kWatchdogSelector, 0}, {C::kTimeoutSelector, 0},
    {C::kGpsSelector, 1}};

using Config2Test = PageTest<CDialogConfigTab2>;

TEST_F(Config2Test, BuildsItsSelectorsAndButtons) {
  // Every selector shows a read value: no choice before the first read.
  for (const auto& [selector, item] : kStartItems) EXPECT_EQ(page->SelectedIndex(selector), -1) << selector;
  // The list starts at 3 seconds, so an item's text is its index plus 3: item 0 is "3", item 57 is
  // "60" (the default time-out) and item 252 is "255", the largest value that fits in a byte.
  const std::vector<std::string> timeouts = Items(C::kTimeoutSelector);
  // A fatal check, because the loop below indexes up to 252 and would run past the end of a
  // shorter list.
  ASSERT_EQ(timeouts.size(), 253u);
  for (size_t index : {0, 57, 252}) EXPECT_EQ(timeouts[index], std::to_string(index + 3)) << index;
  // One selector stands for its group here: GPO1 for the four outputs, LED1 for the four LEDs. An
  // item's index is the value its text stands for, so "Low" and "LED OFF" come first.
  const std::map<int, std::vector<std::string>> items = {{C::kGpo1Selector, {"Low", "High"}},
                                                         {C::kLed1Selector, {"LED OFF", "LED ON"}},
                                                         {C::kGpsSelector, {"Disable", "Enable"}}};
  for (const auto& [selector, expected] : items) EXPECT_EQ(Items(selector), expected) << selector;
  const std::map<int, const char*> captions = {{C::kGpoSet, "Set"},          {C::kGpiGet, "Get"},
                                               {C::kWatchdogSet, "Set WDT"}, {C::kTimeoutSet, "Set WDT timeout"},
                                               {C::kLedSet, "Set"},          {C::kGpsSet, "Set"}};
  for (const auto& [button, caption] : captions) EXPECT_EQ(Text(button), caption) << button;
}

// Combines the page fixture with a RefreshCase parameter, so each case runs on a page and
// simulator of its own and nothing set by one case leaks into the next.
class Config2RefreshTest : public Config2Test, public ::testing::WithParamInterface<RefreshCase> {};

// The case supplies what differs and the plan what is common: control lines put values into the
// simulator, the refresh reads them back, and the resulting texts are compared with the defaults
// as amended by the case.
TEST_P(Config2RefreshTest, SevenReadsInOrderFillEveryFieldAndLeaveTheSelectors) {
  // The plan has three parts: the fields, the fields filled by each read in order, and the default
  // texts. The watchdog's state and its time-out arrive in one read, so they share the sixth step.
  // GPS is the one two-state item that is enabled by default.
  const RefreshPlan plan = {kFields,
                            {{C::kGpo1, C::kGpo2, C::kGpo3, C::kGpo4},
                             {C::kGpi1, C::kGpi2, C::kGpi3, C::kGpi4},
                             {C::kLed1, C::kLed2, C::kLed3, C::kLed4},
                             {C::kWakeOnLan},
                             {C::kExternal12V},
                             {C::kWatchdog, C::kWatchdogTimeout},
                             {C::kGps}},
                            {{C::kGpo1, "Low"},
                             {C::kGpo2, "Low"},
                             {C::kGpo3, "Low"},
                             {C::kGpo4, "Low"},
                             {C::kGpi1, "Low"},
                             {C::kGpi2, "Low"},
                             {C::kGpi3, "Low"},
                             {C::kGpi4, "Low"},
                             {C::kLed1, "LED OFF"},
                             {C::kLed2, "LED OFF"},
                             {C::kLed3, "LED OFF"},
                             {C::kLed4, "LED OFF"},
                             {C::kWakeOnLan, "Disable"},
                             {C::kExternal12V, "Disable"},
                             {C::kWatchdog, "Disable"},
                             {C::kWatchdogTimeout, "60 Sec"},
                             {C::kGps, "Enable"}}};
  // Selections that a refresh must leave alone. They are set away from the start items so that a
  // refresh which wrote to the selectors would be noticed.
  std::map<int, int> otherItems;
  // Turns 0 into 1 and 1 into 0. This works because the start items are all 0 or 1; for the
  // time-out selector it picks item 1, which is "4". A start item above 1 would give a negative
  // index here.
  for (const auto& [selector, item] : kStartItems) otherItems[selector] = 1 - item;

  RunRefreshCase(GetParam(), plan, otherItems);
}

// A case lists just the texts that differ from the plan's defaults. The port values are bit masks
// with the first line in bit 0: mdo 5 (0101) raises GPO1 and GPO3, mdi 10 (1010) raises GPI2 and
// GPI4, led 6 (0110) lights LED2 and LED3. The watchdog reads as enabled at 128, not at 1. In
// "outside_tables" values other than 0 and 1 give "Undefined", while the time-out is a plain
// number and is shown as it is.
INSTANTIATE_TEST_SUITE_P(
    Values, Config2RefreshTest,
    ::testing::Values(RefreshCase{"defaults", {}, {}},
                      RefreshCase{"changed",
                                  {"set mdo 5", "set mdi 10", "set led 6", "set wake-on-lan 1", "set ext12v 1",
                                   "set watchdog 128", "set watchdog-timeout 200", "set gps 0"},
                                  {{C::kGpo1, "High"},
                                   {C::kGpo3, "High"},
                                   {C::kGpi2, "High"},
                                   {C::kGpi4, "High"},
                                   {C::kLed2, "LED ON"},
                                   {C::kLed3, "LED ON"},
                                   {C::kWakeOnLan, "Enable"},
                                   {C::kExternal12V, "Enable"},
                                   {C::kWatchdog, "Enable"},
                                   {C::kWatchdogTimeout, "200 Sec"},
                                   {C::kGps, "Disable"}}},
                      RefreshCase{"outside_tables",
                                  {"set wake-on-lan 2", "set ext12v 255", "set gps 3", "set watchdog-timeout 3"},
                                  {{C::kWakeOnLan, "Undefined"},
                                   {C::kExternal12V, "Undefined"},
                                   {C::kWatchdogTimeout, "3 Sec"},
                                   {C::kGps, "Undefined"}}}),
    CaseName());

// "?" means that the read failed, which differs from "Undefined", where the controller answered
// with a value that has no text.
TEST_F(Config2Test, WithoutControllerEveryFieldShowsQuestionMark) {
  Disconnect();

  // Runs the refresh through even though no read can succeed, so a failed read must not keep the
  // later steps from marking their fields.
  RefreshSteps(kFields);

  for (int field : kFields) EXPECT_EQ(Text(field), "?") << field;
}

// Gives every button case a fresh page and simulator, so a refusal set up in one case cannot reach
// another.
class Config2ButtonTest : public Config2Test, public ::testing::WithParamInterface<ButtonCase> {};

// A ButtonCase holds, in order: its name, the selections made first, the control lines sent to the
// simulator, the button, the expected report, the number of requests, the expected texts and the
// values the simulator must hold afterwards.
TEST_P(Config2ButtonTest, SendsTheSelectionsReportsAndRereadsTheItem) { RunButtonCase(GetParam(), kFields); }

// Control line for the simulator that makes it refuse a request. The refused cases expect one
// request in all, because a failed write is not followed by a reread.
constexpr const char* kRefused = "fault status 0";

// The request count tells the paths apart: 2 is a write and the reread of its item, 1 is a refused
// write or the lone read of "Get", 0 is a press that sends nothing. Selections are packed with the
// first line in bit 0, so GPO 0,1,0,1 is sent as 2+8 = 10, and so are LED2 and LED4. Enabling the
// watchdog stores 128 and leaves the time-out at 60; the time-out's button sends index plus 3, so
// item 252 stores 255. "unchanged" stands where a press gives no report.
INSTANTIATE_TEST_SUITE_P(
    Buttons, Config2ButtonTest,
    ::testing::Values(
        ButtonCase{"gpo",
                   {{C::kGpo1Selector, 0}, {C::kGpo2Selector, 1}, {C::kGpo3Selector, 0}, {C::kGpo4Selector, 1}},
                   {},
                   C::kGpoSet,
                   "Set MDO Success.",
                   2,
                   {{C::kGpo1, "Low"}, {C::kGpo2, "High"}, {C::kGpo3, "Low"}, {C::kGpo4, "High"}},
                   {{"mdo", "10"}}},
        ButtonCase{"gpo_refused", {}, {kRefused}, C::kGpoSet, "Set MDO Failed!!!", 1, {}, {}},
        ButtonCase{"gpi_get",
                   {},
                   {"set mdi 9"},
                   C::kGpiGet,
                   "unchanged",
                   1,
                   {{C::kGpi1, "High"}, {C::kGpi2, "Low"}, {C::kGpi3, "Low"}, {C::kGpi4, "High"}},
                   {}},
        ButtonCase{"wake_on_lan",
                   {{C::kWakeOnLanSelector, 1}},
                   {},
                   C::kWakeOnLanSet,
                   "Set Wake On Lan Success.",
                   2,
                   {{C::kWakeOnLan, "Enable"}},
                   {{"wake-on-lan", "1"}}},
        ButtonCase{"wake_on_lan_refused",
                   {{C::kWakeOnLanSelector, 1}},
                   {kRefused},
                   C::kWakeOnLanSet,
                   "Set Wake On Lan Failed!!!",
                   1,
                   {},
                   {}},
        ButtonCase{"external_12v",
                   {{C::kExternal12VSelector, 1}},
                   {},
                   C::kExternal12VSet,
                   "Set External 12V Control Success.",
                   2,
                   {{C::kExternal12V, "Enable"}},
                   {{"ext12v", "1"}}},
        ButtonCase{"external_12v_refused",
                   {},
                   {kRefused},
                   C::kExternal12VSet,
                   "Set External1 2V Control Failed!!!",
                   1,
                   {},
                   {}},
        ButtonCase{"watchdog_enable",
                   {{C::kWatchdogSelector, 1}},
                   {},
                   C::kWatchdogSet,
                   "Set Watchdog Control Success.",
                   2,
                   {{C::kWatchdog, "Enable"}, {C::kWatchdogTimeout, "60 Sec"}},
                   {{"watchdog", "128"}, {"watchdog-timeout", "60"}}},
        ButtonCase{"watchdog_enable_refused",
                   {{C::kWatchdogSelector, 1}},
                   {kRefused},
                   C::kWatchdogSet,
                   "Set Watchdog Control Failed!!!",
                   1,
                   {},
                   {}},
        ButtonCase{"leds",
                   {{C::kLed2Selector, 1}, {C::kLed4Selector, 1}},
                   {},
                   C::kLedSet,
                   "Set Program LED Control Success.",
                   2,
                   {{C::kLed1, "LED OFF"}, {C::kLed2, "LED ON"}, {C::kLed3, "LED OFF"}, {C::kLed4, "LED ON"}},
                   {{"led", "10"}}},
        ButtonCase{"leds_refused",
                   {{C::kLed2Selector, 1}},
                   {kRefused},
                   C::kLedSet,
                   "Set Program LED Control Failed!!!",
                   1,
                   {},
                   {}},
        // The enable chosen beside it is not sent by the time-out's button.
        ButtonCase{"timeout_first_item",
                   {{C::kWatchdogSelector, 1}, {C::kTimeoutSelector, 0}},
                   {},
                   C::kTimeoutSet,
                   "Set Watchdog Timer Success.",
                   2,
                   {{C::kWatchdog, "Disable"}, {C::kWatchdogTimeout, "3 Sec"}},
                   {{"watchdog-timeout", "3"}, {"watchdog", "0"}}},
        ButtonCase{"timeout_last_item",
                   {{C::kTimeoutSelector, 252}},
                   {},
                   C::kTimeoutSet,
                   "Set Watchdog Timer Success.",
                   2,
                   {{C::kWatchdog, "Disable"}, {C::kWatchdogTimeout, "255 Sec"}},
                   {{"watchdog-timeout", "255"}}},
        ButtonCase{"timeout_refused",
                   {{C::kTimeoutSelector, 57}},
                   {kRefused},
                   C::kTimeoutSet,
                   "Set Watchdog Timer Failed!!!",
                   1,
                   {},
                   {}},
        // No choice: the button is disabled and sends nothing.
        ButtonCase{"timeout_no_selection",
                   {{C::kTimeoutSelector, -1}},
                   {},
                   C::kTimeoutSet,
                   "unchanged",
                   0,
                   {},
                   {{"watchdog-timeout", "60"}}},
        ButtonCase{"gps",
                   {{C::kGpsSelector, 0}},
                   {},
                   C::kGpsSet,
                   "Set GPS Control Success.",
                   2,
                   {{C::kGps, "Disable"}},
                   {{"gps", "0"}}},
        ButtonCase{
            "gps_refused", {{C::kGpsSelector, 0}}, {kRefused}, C::kGpsSet, "Set GPS Control Failed!!!", 1, {}, {}}),
    CaseName());

// A plain TEST without the Config2Test fixture, so RunLoadDefaultCase has to set up what it needs
// itself.
TEST(Config2LoadDefaultTest, RereadsEveryValueAndKeepsTheSelections) {
  // The case reads in order: values set beforehand, the texts they give, selections made by hand,
  // and the texts after the defaults are loaded. The value 15 sets all four bits, so GPO1 is High
  // and LED4 is on at first. Time-out item 10 means 13 seconds, which is neither the earlier 100
  // nor the restored 60, so a selector that followed the reread would show.
  RunLoadDefaultCase(
      {1,
       {"set mdo 15", "set led 15", "set wake-on-lan 1", "set watchdog-timeout 100"},
       {{C::kGpo1, "High"}, {C::kLed4, "LED ON"}, {C::kWakeOnLan, "Enable"}, {C::kWatchdogTimeout, "100 Sec"}},
       {{C::kGpo1Selector, 0}, {C::kTimeoutSelector, 10}},
       {{C::kGpo1, "Low"}, {C::kLed4, "LED OFF"}, {C::kWakeOnLan, "Disable"}, {C::kWatchdogTimeout, "60 Sec"}}});
}

}  // namespace
}  // namespace kavrel::test
