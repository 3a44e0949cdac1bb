// SPDX-License-Identifier: MIT
// The "Config 3" page against the simulator: the five reads of its refresh,
// the voltage-pair, power-type and delay texts, its buttons (the delay
// arguments' order, the wake-up time set after the controller's clock), and
// "Load Default".
#include <gtest/gtest.h>

#include <algorithm>

#include "dialogconfigtab3.h"
#include "page_fixture.h"

namespace kavrel::test {
namespace {

using C = CDialogConfigTab3;

// The ten fields are filled by five reads, split 1+1+4+3+1 in the refresh plan below. A new field
// needs a place here, in one step of the plan and among its default texts.
const std::vector<int> kFields = {C::kVoltageLevel,  C::kPowerType,    C::kDelayOff,    C::kDelayOn,
                                  C::kPowerOffTimer, C::kPowerOnTimer, C::kRtcFunction, C::kWakeUpHour,
                                  C::kWakeUpMinute,  C::kWakeUpSecond};
// Nine selectors for ten fields: the power type has none, since it can be read with its "Get"
// button but not set from this page.
const std::vector<int> kSelectors = {C::kVoltageLevelSelector, C::kDelayOffSelector,     C::kPowerOffTimerSelector,
                                     C::kDelayOnSelector,      C::kPowerOnTimerSelector, C::kWakeUpHourSelector,
                                     C::kWakeUpMinuteSelector, C::kWakeUpSecondSelector, C::kRtcFunctionSelector};

// The index is the startup/shutdown code, 0 to 3. The same strings serve as the selector's items
// and as the field's text, so the order and the spacing inside them both matter.
const char* const kVoltagePairs[] = {
    "11.5V  10.5V    23.0V   21.0V",
    "12.0V  11.0V    24.0V   22.0V",
    "12.5V  11.0V    25.0V   22.0V",
    "12.5V  11.5V    25.0V   23.0V",
};

using Config3Test = PageTest<CDialogConfigTab3>;

// Gives the texts "0" to count-1 without leading zeros, so Numbers(24) ends in "23" and
// Numbers(60) in "59". An item's index is therefore the hour, minute or second itself. A count of
// zero gives an empty list.
std::vector<std::string> Numbers(int count) {
  std::vector<std::string> numbers;
  for (int n = 0; n < count; ++n) numbers.push_back(std::to_string(n));
  return numbers;
}

TEST_F(Config3Test, BuildsItsSelectorsWithNoChoiceBeforeARead) {
  // The delay lists are spelled differently from the field texts for the same codes: the selector
  // has "20 Sec" and "1Min" where the field shows "20 sec" and "1 Min". The expected texts are
  // kept apart for that reason and cannot be shared with the tables further down.
  const std::map<int, std::vector<std::string>> items = {
      {C::kVoltageLevelSelector, {kVoltagePairs[0], kVoltagePairs[1], kVoltagePairs[2], kVoltagePairs[3]}},
      {C::kDelayOffSelector, {"Disable", "Enable"}},
      {C::kDelayOnSelector, {"Disable", "Enable"}},
      {C::kRtcFunctionSelector, {"Disable", "Enable"}},
      {C::kPowerOffTimerSelector, {"20 Sec", "1 Min", "5 Mins", "10 Mins", "30 Mins", "1 Hour", "6 Hours", "18 Hours"}},
      {C::kPowerOnTimerSelector, {"10 Sec", "30 Sec", "1Min", "5 Mins", "10 Mins", "15 Mins", "30 Mins", "1 Hour"}},
      {C::kWakeUpHourSelector, Numbers(24)},
      {C::kWakeUpMinuteSelector, Numbers(60)},
      {C::kWakeUpSecondSelector, Numbers(60)},
  };
  for (const auto& [selector, expected] : items) EXPECT_EQ(Items(selector), expected) << selector;
  // Every selector shows a read value: no choice before the first read.
  for (int selector : kSelectors) EXPECT_EQ(page->SelectedIndex(selector), -1) << selector;
  // The headings are static labels without an id of their own here, so they are looked up by text
  // among the page's labels.
  const std::vector<std::string> labels = Labels(*page);
  // The comparison is by content, including the leading and inner spaces, because the labels are
  // std::string.
  for (const char* heading : {"      12V       /     24V", "Startup/Shutdown Startup/Shutdown"}) {
    // Two of each are expected, so a heading that is missing once fails as well as one that is
    // missing altogether.
    EXPECT_EQ(std::count(labels.begin(), labels.end(), heading), 2) << heading;
  }
}

// Joins the page fixture with a RefreshCase, which gives each set of controller values its own
// page and simulator.
class Config3RefreshTest : public Config3Test, public ::testing::WithParamInterface<RefreshCase> {};

// Works like the refresh test of any page here: the plan fixes the reads and the default texts,
// the case changes some values, and the selectors must stay where they were put.
TEST_P(Config3RefreshTest, FiveReadsInOrderFillEveryFieldAndLeaveTheSelectors) {
  // One read can fill several fields. The third step takes both enables and both delay codes from
  // a single delay value, and the fourth takes hour, minute and second from the alarm time. The
  // order of the inner lists is the order of the reads, so moving one changes what is tested.
  const RefreshPlan plan = {kFields,
                            {{C::kVoltageLevel},
                             {C::kPowerType},
                             {C::kDelayOff, C::kDelayOn, C::kPowerOffTimer, C::kPowerOnTimer},
                             {C::kWakeUpHour, C::kWakeUpMinute, C::kWakeUpSecond},
                             {C::kRtcFunction}},
                            {{C::kVoltageLevel, kVoltagePairs[0]},
                             {C::kPowerType, "9~36V(default)"},
                             {C::kDelayOff, "Disable"},
                             {C::kDelayOn, "Disable"},
                             {C::kPowerOffTimer, "20 sec"},
                             {C::kPowerOnTimer, "10 sec"},
                             {C::kRtcFunction, "Disable"},
                             {C::kWakeUpHour, "0"},
                             {C::kWakeUpMinute, "0"},
                             {C::kWakeUpSecond, "0"}}};
  // Item 1 exists in every selector, even in the two-item ones, and differs from the default code
  // 0 that the controller reports.
  std::map<int, int> otherItems;
  for (int selector : kSelectors) otherItems[selector] = 1;

  RunRefreshCase(GetParam(), plan, otherItems);
}

// A delay value holds the power-off code in bits 0-2, the power-on code in bits 3-5, the power-off
// enable in bit 6 and the power-on enable in bit 7. So 106 is 2 + 5*8 + 64: "5 Mins" off and
// enabled, "15 Mins" on and still disabled, which is why the case does not list kDelayOn. 255 sets
// every bit and reaches the last text of both tables. Power type 4 is one past the last known code
// and gives "Undefined" without disturbing the voltage level.
INSTANTIATE_TEST_SUITE_P(Values, Config3RefreshTest,
                         ::testing::Values(RefreshCase{"defaults", {}, {}},
                                           RefreshCase{"changed",
                                                       {"set startup-shutdown 3", "set power-type 2",
                                                        "set delay-time 106", "set alarm 07:05:00", "set rtc-wakeup 1"},
                                                       {{C::kVoltageLevel, kVoltagePairs[3]},
                                                        {C::kPowerType, "24V"},
                                                        {C::kDelayOff, "Enable"},
                                                        {C::kPowerOffTimer, "5 Mins"},
                                                        {C::kPowerOnTimer, "15 Mins"},
                                                        {C::kRtcFunction, "Enable"},
                                                        {C::kWakeUpHour, "7"},
                                                        {C::kWakeUpMinute, "5"}}},
                                           RefreshCase{"last_codes",
                                                       {"set startup-shutdown 1", "set power-type 3",
                                                        "set delay-time 255", "set alarm 23:59:59"},
                                                       {{C::kVoltageLevel, kVoltagePairs[1]},
                                                        {C::kPowerType, "12V"},
                                                        {C::kDelayOff, "Enable"},
                                                        {C::kDelayOn, "Enable"},
                                                        {C::kPowerOffTimer, "18 Hours"},
                                                        {C::kPowerOnTimer, "1 Hour"},
                                                        {C::kWakeUpHour, "23"},
                                                        {C::kWakeUpMinute, "59"},
                                                        {C::kWakeUpSecond, "59"}}},
                                           RefreshCase{
                                               "power_type_outside",
                                               {"set startup-shutdown 2", "set power-type 4"},
                                               {{C::kVoltageLevel, kVoltagePairs[2]}, {C::kPowerType, "Undefined"}}}),
                         CaseName());

// Each delay code read as the power-off and as the power-on delay.
TEST_F(Config3Test, DelayCodesHaveTwoTables) {
  // The index is the delay code, first the power-off text and then the power-on text. The tables
  // are not shifted copies of a common one: code 5 is "1 Hour" off but "15 Mins" on.
  const std::pair<const char*, const char*> texts[] = {
      {"20 sec", "10 sec"},   {"1 Min", "30 sec"},   {"5 Mins", "1 Min"},    {"10 Mins", "5 Mins"},
      {"30 Mins", "10 Mins"}, {"1 Hour", "15 Mins"}, {"6 Hours", "30 Mins"}, {"18 Hours", "1 Hour"},
  };
  // Eight rounds cover every value that three bits can hold.
  for (int code = 0; code < 8; ++code) {
    // Puts the same code into both fields; the shift binds tighter than the OR. Code 5 gives 5 |
    // 40 = 45. The largest value is 63, so the two enable bits stay clear.
    line.Command("set delay-time " + std::to_string(code | code << 3));
    // The same page is refreshed in every round, so it is rearmed before the steps run again with
    // the new value.
    page->Rearm();
    RefreshSteps(kFields);
    EXPECT_EQ(Text(C::kPowerOffTimer), texts[code].first) << code;
    EXPECT_EQ(Text(C::kPowerOnTimer), texts[code].second) << code;
  }
}

// With no connection none of the five reads can succeed, and the fields that share a read must
// each get the "?", not just the first of them.
TEST_F(Config3Test, WithoutControllerEveryFieldShowsQuestionMark) {
  Disconnect();

  RefreshSteps(kFields);

  for (int field : kFields) EXPECT_EQ(Text(field), "?") << field;
}

// Pairs the page fixture with a ButtonCase, so selections and simulator faults last for one case.
class Config3ButtonTest : public Config3Test, public ::testing::WithParamInterface<ButtonCase> {};

// The whole check lies in RunButtonCase: selections and control lines first, then the press, then
// the report, the request count, the texts and the stored values.
TEST_P(Config3ButtonTest, SendsTheSelectionsReportsAndRereadsTheItem) { RunButtonCase(GetParam(), kFields); }

// Sent to the simulator before the press to have a request refused. In a press that makes several
// requests it hits the first, as the clock case below shows.
constexpr const char* kRefused = "fault status 0";

// The delay cases use uneven codes and enables so that swapped arguments would show: 2, 1, 5, 0
// packs to 2 + 40 + 64 = 106, and 7, 0, 1, 1 packs to 7 + 8 + 128 = 143. Setting the wake-up time
// takes 3 requests: the clock, the alarm and the reread. If the clock is refused the press stops
// after 1 request with the RTC message. With no hour chosen the clock is still set, but no alarm
// is sent, so the count is again 1, the message is the alarm's and the alarm stays at 00:00:00.
INSTANTIATE_TEST_SUITE_P(
    Buttons, Config3ButtonTest,
    ::testing::Values(
        ButtonCase{"startup_shutdown",
                   {{C::kVoltageLevelSelector, 3}},
                   {},
                   C::kVoltageLevelSet,
                   "Set Startup Shutdown Option Success.",
                   2,
                   {{C::kVoltageLevel, kVoltagePairs[3]}},
                   {{"startup-shutdown", "3"}}},
        ButtonCase{"startup_shutdown_refused",
                   {{C::kVoltageLevelSelector, 3}},
                   {kRefused},
                   C::kVoltageLevelSet,
                   "Set Startup Shutdown Option Failed!!!",
                   1,
                   {},
                   {}},
        ButtonCase{
            "power_type_get", {}, {"set power-type 3"}, C::kPowerTypeGet, "unchanged", 1, {{C::kPowerType, "12V"}}, {}},
        // Each delay code goes with its enable: off code, off
        // enable, on code, on enable.
        ButtonCase{"delay_times",
                   {{C::kPowerOffTimerSelector, 2},
                    {C::kDelayOffSelector, 1},
                    {C::kPowerOnTimerSelector, 5},
                    {C::kDelayOnSelector, 0}},
                   {},
                   C::kDelaySet,
                   "Set Delay Time Option Success.",
                   2,
                   {{C::kPowerOffTimer, "5 Mins"},
                    {C::kPowerOnTimer, "15 Mins"},
                    {C::kDelayOff, "Enable"},
                    {C::kDelayOn, "Disable"}},
                   {{"delay-time", "106"}}},
        ButtonCase{"delay_times_on_enabled",
                   {{C::kPowerOffTimerSelector, 7},
                    {C::kDelayOffSelector, 0},
                    {C::kPowerOnTimerSelector, 1},
                    {C::kDelayOnSelector, 1}},
                   {},
                   C::kDelaySet,
                   "Set Delay Time Option Success.",
                   2,
                   {{C::kPowerOffTimer, "18 Hours"},
                    {C::kPowerOnTimer, "30 sec"},
                    {C::kDelayOff, "Disable"},
                    {C::kDelayOn, "Enable"}},
                   {{"delay-time", "143"}}},
        ButtonCase{"delay_times_refused",
                   {{C::kPowerOffTimerSelector, 2}},
                   {kRefused},
                   C::kDelaySet,
                   "Set Delay Time Option Failed!!!",
                   1,
                   {},
                   {}},
        ButtonCase{"rtc_control",
                   {{C::kRtcFunctionSelector, 1}},
                   {},
                   C::kRtcFunctionSet,
                   "Set RTC Control Success.",
                   2,
                   {{C::kRtcFunction, "Enable"}},
                   {{"rtc-wakeup", "1"}}},
        ButtonCase{"rtc_control_refused",
                   {{C::kRtcFunctionSelector, 1}},
                   {kRefused},
                   C::kRtcFunctionSet,
                   "Set RTC Control Failed!!!",
                   1,
                   {},
                   {}},
        ButtonCase{"wake_up_time",
                   {{C::kWakeUpHourSelector, 23}, {C::kWakeUpMinuteSelector, 59}, {C::kWakeUpSecondSelector, 59}},
                   {},
                   C::kWakeUpSet,
                   "Set Alarm Timer Success.",
                   3,
                   {{C::kWakeUpHour, "23"}, {C::kWakeUpMinute, "59"}, {C::kWakeUpSecond, "59"}},
                   {{"alarm", "23:59:59"}}},
        ButtonCase{"wake_up_time_clock_refused",
                   {{C::kWakeUpHourSelector, 23}},
                   {kRefused},
                   C::kWakeUpSet,
                   "Set RTC Timer Failed!!!",
                   1,
                   {},
                   {{"alarm", "00:00:00"}}},
        ButtonCase{"wake_up_time_no_hour",
                   {{C::kWakeUpHourSelector, -1}},
                   {},
                   C::kWakeUpSet,
                   "Set Alarm Timer Failed!!!",
                   1,
                   {},
                   {{"alarm", "00:00:00"}}}),
    CaseName());

// Uses no fixture, so the page and the simulator come from RunLoadDefaultCase.
TEST(Config3LoadDefaultTest, RereadsEveryValueAndKeepsTheSelections) {
  // The values set first all differ from the defaults, so the last list can be met only by a
  // reread after the load. Delay value 106 shows as "5 Mins" before and "20 sec" after. The
  // selections, voltage item 3 and minute 45, match neither the earlier nor the restored values
  // and must survive.
  RunLoadDefaultCase({2,
                      {"set startup-shutdown 2", "set delay-time 106", "set alarm 07:05:00", "set rtc-wakeup 1"},
                      {{C::kVoltageLevel, kVoltagePairs[2]},
                       {C::kPowerOffTimer, "5 Mins"},
                       {C::kWakeUpHour, "7"},
                       {C::kRtcFunction, "Enable"}},
                      {{C::kVoltageLevelSelector, 3}, {C::kWakeUpMinuteSelector, 45}},
                      {{C::kVoltageLevel, kVoltagePairs[0]},
                       {C::kPowerOffTimer, "20 sec"},
                       {C::kWakeUpHour, "0"},
                       {C::kRtcFunction, "Disable"}}});
}

}  // namespace
}  // namespace kavrel::test
