// SPDX-License-Identifier: MIT
// The "Config 3" page against the simulator: the five reads of its refresh,
// the voltage-pair, power-type and delay texts, its buttons (the delay
// arguments' order, the wake-up time set after the controller's clock), and
// "Load Default".
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QImage>
#include <QLineEdit>

#include "config_page_fixture.h"
#include "dialogconfigtab3.h"

namespace {

// The clock and wake-up settings the page made, in order, as "name h m s".
std::vector<std::string> g_timeSettings;
// A startup/shutdown code the test reports in place of the library's decoding.
std::optional<std::vector<int>> g_startupShutdownCode;

// Shared by the two setter overrides below: builds the text of the call, stores it and forwards
// the same arguments. The name passed in serves both as the text's first word and as the symbol to
// look up, so it must be spelled exactly as the library exports it.
template <typename... Args>
int RecordAndSend(const char* setting, Args... args) {
  // Numbers are added without padding, each after a blank: 8, 5 and 3 give "SetRTCTimer 8 5 3".
  // The expected settings of the wake-up cases are compared with this form.
  std::string call = setting;
  ((call += " " + std::to_string(args)), ...);
  // Stored before forwarding, so the list also holds calls that fail.
  g_timeSettings.push_back(call);
  // The next definition after this program's own is the one wanted; calling the override by name
  // here would come straight back to this template. The cast gives the untyped address the
  // setter's signature, which is why Args must be the setter's exact parameter types.
  return reinterpret_cast<int (*)(Args...)>(dlsym(RTLD_NEXT, setting))(args...);
}

}  // namespace

extern "C" int SetRTCTimer(int nHour, int nMin, int nSec) { return RecordAndSend("SetRTCTimer", nHour, nMin, nSec); }
extern "C" int SetAlarmTimer(int nHour, int nMin, int nSec) {
  return RecordAndSend("SetAlarmTimer", nHour, nMin, nSec);
}
// With no code set, the library's own decoding is what the page sees, so the other tests of this
// program run as if this override weren't there. These C names may be defined once per program,
// which keeps this file apart from others that define them.
extern "C" int GetStartupShutdownOption(int* nStartupShutdownOption) {
  return kavrel::test::ReplaceDecoded("GetStartupShutdownOption", g_startupShutdownCode, nStartupShutdownOption);
}

namespace kavrel::test {
namespace {

using C = CDialogConfigTab3;

// Not in reading order: the RTC function stands before the wake-up time here but is read after it.
// The order of the reads is given by the groups in the refresh plan.
const std::vector<int> kFields = {C::kVoltageLevel,  C::kPowerType,    C::kDelayOff,    C::kDelayOn,
                                  C::kPowerOffTimer, C::kPowerOnTimer, C::kRtcFunction, C::kWakeUpHour,
                                  C::kWakeUpMinute,  C::kWakeUpSecond};
// The power type has a field but no selector, since the page can get it but the cases below never
// set it.
const std::vector<int> kSelectors = {C::kVoltageLevelSelector, C::kDelayOffSelector,     C::kPowerOffTimerSelector,
                                     C::kDelayOnSelector,      C::kPowerOnTimerSelector, C::kWakeUpHourSelector,
                                     C::kWakeUpMinuteSelector, C::kWakeUpSecondSelector, C::kRtcFunctionSelector};

const char* const kVoltagePairs[] = {
    "11.5V  10.5V    23.0V   21.0V",
    "12.0V  11.0V    24.0V   22.0V",
    "12.5V  11.0V    25.0V   22.0V",
    "12.5V  11.5V    25.0V   23.0V",
};

class Config3Test : public PageTest<CDialogConfigTab3> {
 protected:
  void TearDown() override {
    // Both globals outlast the fixture: leftover settings would be counted in the next wake-up
    // case, and a leftover code would replace the decoding in later refreshes.
    PageTest::TearDown();
    g_timeSettings.clear();
    g_startupShutdownCode.reset();
  }
};

// The texts run from 0 to count - 1 without padding, so an item's index is its number: Numbers(24)
// ends with "23" at index 23. A count of 0 gives an empty list.
QStringList Numbers(int count) {
  QStringList numbers;
  for (int n = 0; n < count; ++n) numbers << QString::number(n);
  return numbers;
}

TEST_F(Config3Test, BuildsItsSelectorsWithNoChoiceBeforeARead) {
  // The selectors' texts are separate from those the fields show: item 0 of the power-off delay is
  // "20 Sec" here, while a field reading code 0 shows "20 sec". A change to one list doesn't carry
  // over to the other.
  const std::map<int, QStringList> items = {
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
  for (const char* heading : {"      12V       /     24V", "Startup/Shutdown Startup/Shutdown"}) {
    int count = 0;
    // Each comparison adds 0 or 1. Both headings are expected twice on the page, so a search by
    // text alone finds two labels.
    for (QLabel* label : Widget(*page).findChildren<QLabel*>()) count += label->text() == QLatin1String(heading);
    EXPECT_EQ(count, 2) << heading;
  }
}

// The runs of ink of a widget's text, left to right, in page coordinates:
// glyphs closer than a blank's width belong to one run.
std::vector<std::pair<int, int>> InkRuns(QWidget& control, const QWidget& page) {
  // Image columns are used below as widget coordinates, so the picture and the widget must have
  // the same scale.
  const QImage image = control.grab().toImage();
  const int blank = QFontMetrics(control.font()).horizontalAdvance(QLatin1Char(' '));
  // Sampled at the right edge, halfway down, so the text must leave that spot free; on a glyph,
  // the ink test would compare against the wrong shade.
  const QRgb background = image.pixel(image.width() - 1, image.height() / 2);
  std::vector<std::pair<int, int>> runs;
  // Starting with a full blank makes the first inked column open a run, so runs.back() below is
  // never called on an empty list.
  int gap = blank;
  for (int x = 0; x < image.width(); ++x) {
    bool ink = false;
    // Just the middle half of the height is searched, which leaves out lines along the top and
    // bottom edges. Ink must be more than 96 grey levels darker than the background: on a
    // background of 240, anything below 144 counts, while faint edge smoothing doesn't. The search
    // of a column ends at its first inked pixel.
    for (int y = image.height() / 4; y < image.height() * 3 / 4 && !ink; ++y) ink = qGray(image.pixel(x, y)) < qGray(background) - 96;
    if (!ink) {
      ++gap;
      continue;
    }
    // Mapping to the page lets runs from different widgets be compared. Qt requires the page to be
    // an ancestor of the control.
    const int at = control.mapTo(&page, QPoint(x, 0)).x();
    // A gap narrower than a blank extends the current run. With a blank of 4, ink at columns 10,
    // 11, 14 and 20 gives the runs 10 to 14 and 20 to 20: the gap before 14 is 2 columns, the one
    // before 20 is 5.
    if (gap >= blank) runs.emplace_back(at, at);
    runs.back().second = at;
    gap = 0;
  }
  return runs;
}

// "12V" stands over the first pair of voltages and "24V" over the second,
// whatever the width of the page.
TEST_F(Config3Test, VoltageHeadingsStandOverTheirPairs) {
  Widget(*page).resize(900, 500);
  // The page is shown before anything is measured, so that its layout has placed the controls at
  // the new size.
  Widget(*page).show();
  // Written straight into the field, with no refresh, so the test depends on drawing and layout
  // and not on a value read from the controller.
  page->SetText(C::kVoltageLevel, kVoltagePairs[3]);
  QLabel* heading = nullptr;
  for (QLabel* label : Widget(*page).findChildren<QLabel*>()) {
    // Two labels carry this text; the first one found is kept.
    if (!heading && label->text() == QLatin1String("      12V       /     24V")) heading = label;
  }
  ASSERT_NE(heading, nullptr);

  const auto voltages = InkRuns(*Control(*page, C::kVoltageLevel), Widget(*page));  // 11.5V, 10.5V, 25.0V, 23.0V
  const auto headings = InkRuns(*heading, Widget(*page));                         // 12V, /, 24V
  // The counts are asserted because the indexes below rely on them. They also show that blanks
  // were told from the gaps between glyphs: four voltages, and "12V", "/" and "24V" as three runs.
  ASSERT_EQ(voltages.size(), 4u);
  ASSERT_EQ(headings.size(), 3u);
  auto middle = [](const std::pair<int, int>& run) { return (run.first + run.second) / 2; };
  // A heading's middle has to lie inside the span of its pair, not exactly at its centre, so small
  // shifts from fonts or page width pass. If the first pair's runs were 10 to 50 and 60 to 100, a
  // middle from 11 to 99 would do.
  EXPECT_GT(middle(headings[0]), voltages[0].first);
  EXPECT_LT(middle(headings[0]), voltages[1].second);
  // The slash must be right of the first pair, but its upper bound is the end of the third
  // voltage, so it may stand above that one.
  EXPECT_GT(middle(headings[1]), voltages[1].second);
  EXPECT_LT(middle(headings[1]), voltages[2].second);
  EXPECT_GT(middle(headings[2]), voltages[2].first);
  EXPECT_LT(middle(headings[2]), voltages[3].second);
}

class Config3RefreshTest : public Config3Test, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(Config3RefreshTest, FiveReadsInOrderFillEveryFieldAndLeaveTheSelectors) {
  // The groups are the fields that one read fills together, in the order of the reads. The four
  // delay fields form one group because a single delay-time value holds both codes and both
  // enables.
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
  std::map<int, int> otherItems;
  // The selectors start with no choice, so item 1 is a real selection that a refresh must leave
  // alone. Each of the lists has at least two items.
  for (int selector : kSelectors) otherItems[selector] = 1;

  RunRefreshCase(GetParam(), plan, otherItems);
}

// Delay-time packs four values: bits 0 to 2 the power-off code, bits 3 to 5 the power-on code, bit
// 6 the off enable, bit 7 the on enable. 106 is 2 + 5 * 8 + 64, so it reads "5 Mins", "15 Mins",
// off enabled and on disabled; 255 gives code 7 twice and both enables. Texts equal to the plan's
// are left out, such as the seconds of 07:05:00. Power type 4 is past the last code with a text.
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
  const std::pair<const char*, const char*> texts[] = {
      {"20 sec", "10 sec"},   {"1 Min", "30 sec"},   {"5 Mins", "1 Min"},    {"10 Mins", "5 Mins"},
      {"30 Mins", "10 Mins"}, {"1 Hour", "15 Mins"}, {"6 Hours", "30 Mins"}, {"18 Hours", "1 Hour"},
  };
  for (int code = 0; code < 8; ++code) {
    // The shift binds tighter than the or, so the same code goes into both delay positions: code 5
    // gives 5 | 40 = 45. The enables stay 0, and one refresh checks both tables.
    line.Command("set delay-time " + std::to_string(code | code << 3));
    // The same page is refreshed once per code, so it is rearmed before each new round.
    page->Rearm();
    RefreshSteps(kFields);
    EXPECT_EQ(Text(C::kPowerOffTimer), QString::fromLatin1(texts[code].first)) << code;
    EXPECT_EQ(Text(C::kPowerOnTimer), QString::fromLatin1(texts[code].second)) << code;
  }
}

TEST_F(Config3Test, StartupShutdownCodesOutsideTheTableShowUndefined) {
  // 4 is one past the last of the four voltage pairs, -1 lies below the first and 255 far above,
  // so both ends of the table are tried.
  for (int code : {4, -1, 255}) {
    g_startupShutdownCode = std::vector<int>{code};
    page->Rearm();
    RefreshSteps(kFields);
    EXPECT_EQ(Text(C::kVoltageLevel), QStringLiteral("Undefined")) << code;
  }
}

TEST_F(Config3Test, WithoutControllerEveryFieldShowsQuestionMark) {
  // Disconnected before the first refresh, so no field can still show a value from an earlier
  // read.
  Disconnect();

  RefreshSteps(kFields);

  for (int field : kFields) EXPECT_EQ(Text(field), QStringLiteral("?")) << field;
}

class Config3ButtonTest : public Config3Test, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(Config3ButtonTest, SendsTheSelectionsReportsAndRereadsTheItem) { RunButtonCase(GetParam(), kFields); }

// Given as a simulator command in the cases whose set must fail; they expect a Failed text and a
// count of 1, with no re-read after it.
constexpr const char* kRefused = "fault status 0";

// The count after the message fits the traffic: the wake-up time needs 3, for clock, wake-up time
// and re-read. With no hour chosen it is 1: the clock is set, but no wake-up time is sent and
// 00:00:00 stays. The delay selections are packed as in the refresh cases: code 2 with enable 1
// and code 5 with enable 0 give 2 + 40 + 64 = 106; code 7 with enable 0 and code 1 with enable 1
// give 7 + 8 + 128 = 143.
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
        // Each delay code goes with its enable: off code, off enable, on code, on enable.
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

// Filled by position: the local time the fake clock reports, the selector choices, the simulator
// commands, then the setter calls expected in order.
struct WakeUpCase {
  const char* name;
  ui::LocalTime now;
  std::map<int, int> selections;
  std::vector<std::string> commands;
  std::vector<std::string> settings;
};
// GoogleTest finds this through the argument's namespace and prints the case's name in place of
// its raw bytes.
void PrintTo(const WakeUpCase& c, std::ostream* os) { *os << c.name; }

// Built on Config3Test for its TearDown, which empties the recorded settings; without that, a case
// would also see the calls of the one before.
class WakeUpTimeTest : public Config3Test, public ::testing::WithParamInterface<WakeUpCase> {};

TEST_P(WakeUpTimeTest, SetsTheControllersClockFromLocalTimeFirst) {
  // The fake time must be in place before the click, since the page reads the clock while handling
  // it.
  fakes.clock.time = GetParam().now;
  for (const auto& [selector, index] : GetParam().selections) Select(selector, index);
  Commands(GetParam().commands);

  Click(C::kWakeUpSet);

  // The whole list is compared, so a swapped order, a repeated call or an extra one fails as well
  // as a wrong number.
  EXPECT_EQ(g_timeSettings, GetParam().settings);
  EXPECT_EQ(fakes.clock.nowCalls, 1);
}

// "late" has the clock at 23:59:58 and the wake-up time a second later, the highest item of all
// three selectors. The date is part of the local time but of neither setter call. "clock_refused"
// ends after SetRTCTimer, so a wake-up time isn't set against a clock that wasn't.
INSTANTIATE_TEST_SUITE_P(
    Clock, WakeUpTimeTest,
    ::testing::Values(
        WakeUpCase{"late",
                   {2024, 12, 31, 23, 59, 58},
                   {{C::kWakeUpHourSelector, 23}, {C::kWakeUpMinuteSelector, 59}, {C::kWakeUpSecondSelector, 59}},
                   {},
                   {"SetRTCTimer 23 59 58", "SetAlarmTimer 23 59 59"}},
        WakeUpCase{"early",
                   {2021, 3, 9, 8, 5, 3},
                   {{C::kWakeUpHourSelector, 0}, {C::kWakeUpMinuteSelector, 30}, {C::kWakeUpSecondSelector, 1}},
                   {},
                   {"SetRTCTimer 8 5 3", "SetAlarmTimer 0 30 1"}},
        WakeUpCase{"clock_refused",
                   {2021, 3, 9, 8, 5, 3},
                   {{C::kWakeUpHourSelector, 6}},
                   {"fault status 0"},
                   {"SetRTCTimer 8 5 3"}}),
    CaseName());

// The values are moved off their defaults first, so the return to code 0, "20 sec", hour 0 and
// Disable shows a real re-read. The selectors are given items 3 and 45, which match neither the
// values before nor those after, so a selector that followed a read could be told apart.
TEST(Config3LoadDefaultTest, RereadsEveryValueAndKeepsTheSelections) {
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
