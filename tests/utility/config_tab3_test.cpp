// The "Config 3" page against the simulator: the five reads of its refresh,
// the voltage-pair, power-type and delay texts, its buttons (the delay
// arguments' order, the wake-up time set after the controller's clock), and
// "Load Default".
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "config_page_fixture.h"
#include "dialogconfigtab3.h"

namespace {

// The clock and wake-up settings the page made, in order, as "name h m s".
std::vector<std::string> g_timeSettings;
// A startup/shutdown code the test reports in place of the library's decoding.
std::optional<std::vector<int>> g_startupShutdownCode;

template <typename... Args>
int RecordAndSend(const char* setting, Args... args) {
  std::string call = setting;
  ((call += " " + std::to_string(args)), ...);
  g_timeSettings.push_back(call);
  return reinterpret_cast<int (*)(Args...)>(dlsym(RTLD_NEXT, setting))(args...);
}

}  // namespace

extern "C" int SetRTCTimer(int nHour, int nMin, int nSec) { return RecordAndSend("SetRTCTimer", nHour, nMin, nSec); }
extern "C" int SetAlarmTimer(int nHour, int nMin, int nSec) {
  return RecordAndSend("SetAlarmTimer", nHour, nMin, nSec);
}
extern "C" int GetStartupShutdownOption(int* nStartupShutdownOption) {
  return kavrel::test::ReplaceDecoded("GetStartupShutdownOption", g_startupShutdownCode, nStartupShutdownOption);
}

namespace kavrel::test {
namespace {

const std::vector<int> kFields = {1001, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012};
const std::vector<int> kSelectors = {1013, 1014, 1016, 1015, 1017, 1021, 1023, 1025, 1019};

const char* const kVoltagePairs[] = {
    "11.5V  10.5V    23.0V   21.0V",
    "12.0V  11.0V    24.0V   22.0V",
    "12.5V  11.0V    25.0V   22.0V",
    "12.5V  11.5V    25.0V   23.0V",
};

class Config3Test : public PageTest<CDialogConfigTab3> {
 protected:
  void TearDown() override {
    PageTest::TearDown();
    g_timeSettings.clear();
    g_startupShutdownCode.reset();
  }
};

QStringList Numbers(int count) {
  QStringList numbers;
  for (int n = 0; n < count; ++n) numbers << QString::number(n);
  return numbers;
}

TEST_F(Config3Test, BuildsItsSelectorsWithTheFirstItemChosen) {
  const std::map<int, QStringList> items = {
      {1013, {kVoltagePairs[0], kVoltagePairs[1], kVoltagePairs[2], kVoltagePairs[3]}},
      {1014, {"Disable", "Enable"}},
      {1015, {"Disable", "Enable"}},
      {1019, {"Disable", "Enable"}},
      {1016, {"20 Sec", "1 Min", "5 Mins", "10 Mins", "30 Mins", "1 Hour", "6 Hours", "18 Hours"}},
      {1017, {"10 Sec", "30 Sec", "1Min", "5 Mins", "10 Mins", "15 Mins", "30 Mins", "1 Hour"}},
      {1021, Numbers(24)},
      {1023, Numbers(60)},
      {1025, Numbers(60)},
  };
  for (const auto& [selector, expected] : items) EXPECT_EQ(Items(selector), expected) << selector;
  for (int selector : kSelectors) EXPECT_EQ(page->SelectedIndex(selector), 0) << selector;
  EXPECT_EQ(page->ControlAs<QLineEdit>(1001)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  for (const char* heading : {"      12V       /     24V", "Startup/Shutdown Startup/Shutdown"}) {
    int count = 0;
    for (QLabel* label : page->findChildren<QLabel*>()) count += label->text() == QLatin1String(heading);
    EXPECT_EQ(count, 2) << heading;
  }
}

class Config3RefreshTest : public Config3Test, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(Config3RefreshTest, FiveReadsInOrderFillEveryFieldAndLeaveTheSelectors) {
  const RefreshPlan plan = {kFields,
                            {{1001}, {1004}, {1005, 1006, 1007, 1008}, {1010, 1011, 1012}, {1009}},
                            {{1001, kVoltagePairs[0]}, {1004, "9~36V(default)"}, {1005, "Disable"}, {1006, "Disable"},
                             {1007, "20 sec"}, {1008, "10 sec"}, {1009, "Disable"}, {1010, "0"}, {1011, "0"},
                             {1012, "0"}}};
  std::map<int, int> otherItems;
  for (int selector : kSelectors) otherItems[selector] = 1;

  RunRefreshCase(GetParam(), plan, otherItems);
}

INSTANTIATE_TEST_SUITE_P(
    Values, Config3RefreshTest,
    ::testing::Values(
        RefreshCase{"defaults", {}, {}},
        RefreshCase{"changed",
                    {"set startup-shutdown 3", "set power-type 2", "set delay-time 106", "set alarm 07:05:00",
                     "set rtc-wakeup 1"},
                    {{1001, kVoltagePairs[3]}, {1004, "24V"}, {1005, "Enable"}, {1007, "5 Mins"}, {1008, "15 Mins"},
                     {1009, "Enable"}, {1010, "7"}, {1011, "5"}}},
        RefreshCase{"last_codes",
                    {"set startup-shutdown 1", "set power-type 3", "set delay-time 255", "set alarm 23:59:59"},
                    {{1001, kVoltagePairs[1]}, {1004, "12V"}, {1005, "Enable"}, {1006, "Enable"},
                     {1007, "18 Hours"}, {1008, "1 Hour"}, {1010, "23"}, {1011, "59"}, {1012, "59"}}},
        RefreshCase{"power_type_outside",
                    {"set startup-shutdown 2", "set power-type 4"},
                    {{1001, kVoltagePairs[2]}, {1004, "Undefined"}}}),
    CaseName());

// Each delay code read as the power-off and as the power-on delay.
TEST_F(Config3Test, DelayCodesHaveTwoTables) {
  const std::pair<const char*, const char*> texts[] = {
      {"20 sec", "10 sec"},   {"1 Min", "30 sec"},   {"5 Mins", "1 Min"},    {"10 Mins", "5 Mins"},
      {"30 Mins", "10 Mins"}, {"1 Hour", "15 Mins"}, {"6 Hours", "30 Mins"}, {"18 Hours", "1 Hour"},
  };
  for (int code = 0; code < 8; ++code) {
    line.Command("set delay-time " + std::to_string(code | code << 3));
    page->Rearm();
    RefreshSteps(kFields);
    EXPECT_EQ(Text(1007), QString::fromLatin1(texts[code].first)) << code;
    EXPECT_EQ(Text(1008), QString::fromLatin1(texts[code].second)) << code;
  }
}

TEST_F(Config3Test, StartupShutdownCodesOutsideTheTableShowUndefined) {
  for (int code : {4, -1, 255}) {
    g_startupShutdownCode = std::vector<int>{code};
    page->Rearm();
    RefreshSteps(kFields);
    EXPECT_EQ(Text(1001), QStringLiteral("Undefined")) << code;
  }
}

TEST_F(Config3Test, WithoutControllerEveryFieldShowsQuestionMark) {
  Disconnect();

  RefreshSteps(kFields);

  for (int field : kFields) EXPECT_EQ(Text(field), QStringLiteral("?")) << field;
}

class Config3ButtonTest : public Config3Test, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(Config3ButtonTest, SendsTheSelectionsReportsAndRereadsTheItem) { RunButtonCase(GetParam(), kFields); }

constexpr const char* kRefused = "fault status 0";

INSTANTIATE_TEST_SUITE_P(
    Buttons, Config3ButtonTest,
    ::testing::Values(
        ButtonCase{"startup_shutdown", {{1013, 3}}, {}, 1002, "Set Startup Shutdown Option Success.", 2,
                   {{1001, kVoltagePairs[3]}}, {{"startup-shutdown", "3"}}},
        ButtonCase{"startup_shutdown_refused", {{1013, 3}}, {kRefused}, 1002, "Set Startup Shutdown Option Failed!!!",
                   1, {}, {}},
        ButtonCase{"power_type_get", {}, {"set power-type 3"}, 1003, "unchanged", 1, {{1004, "12V"}}, {}},
        // Each delay code goes with its enable: off code, off enable, on code, on enable.
        ButtonCase{"delay_times", {{1016, 2}, {1014, 1}, {1017, 5}, {1015, 0}}, {}, 1036,
                   "Set Delay Time Option Success.", 2,
                   {{1007, "5 Mins"}, {1008, "15 Mins"}, {1005, "Enable"}, {1006, "Disable"}},
                   {{"delay-time", "106"}}},
        ButtonCase{"delay_times_on_enabled", {{1016, 7}, {1014, 0}, {1017, 1}, {1015, 1}}, {}, 1036,
                   "Set Delay Time Option Success.", 2,
                   {{1007, "18 Hours"}, {1008, "30 sec"}, {1005, "Disable"}, {1006, "Enable"}},
                   {{"delay-time", "143"}}},
        ButtonCase{"delay_times_refused", {{1016, 2}}, {kRefused}, 1036, "Set Delay Time Option Failed!!!", 1, {},
                   {}},
        ButtonCase{"rtc_control", {{1019, 1}}, {}, 1037, "Set RTC Control Success.", 2, {{1009, "Enable"}},
                   {{"rtc-wakeup", "1"}}},
        ButtonCase{"rtc_control_refused", {{1019, 1}}, {kRefused}, 1037, "Set RTC Control Failed!!!", 1, {}, {}},
        ButtonCase{"wake_up_time", {{1021, 23}, {1023, 59}, {1025, 59}}, {}, 1038, "Set Alarm Timer Success.", 3,
                   {{1010, "23"}, {1011, "59"}, {1012, "59"}}, {{"alarm", "23:59:59"}}},
        ButtonCase{"wake_up_time_clock_refused", {{1021, 23}}, {kRefused}, 1038, "Set RTC Timer Failed!!!", 1, {},
                   {{"alarm", "00:00:00"}}},
        ButtonCase{"wake_up_time_no_hour", {{1021, -1}}, {}, 1038, "Set Alarm Timer Failed!!!", 1, {},
                   {{"alarm", "00:00:00"}}}),
    CaseName());

struct WakeUpCase {
  const char* name;
  ui::LocalTime now;
  std::map<int, int> selections;
  std::vector<std::string> commands;
  std::vector<std::string> settings;
};
void PrintTo(const WakeUpCase& c, std::ostream* os) { *os << c.name; }

class WakeUpTimeTest : public Config3Test, public ::testing::WithParamInterface<WakeUpCase> {};

TEST_P(WakeUpTimeTest, SetsTheControllersClockFromLocalTimeFirst) {
  fakes.clock.time = GetParam().now;
  for (const auto& [selector, index] : GetParam().selections) Select(selector, index);
  Commands(GetParam().commands);

  Click(1038);

  EXPECT_EQ(g_timeSettings, GetParam().settings);
  EXPECT_EQ(fakes.clock.nowCalls, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Clock, WakeUpTimeTest,
    ::testing::Values(
        WakeUpCase{"late",
                   {2024, 12, 31, 23, 59, 58},
                   {{1021, 23}, {1023, 59}, {1025, 59}},
                   {},
                   {"SetRTCTimer 23 59 58", "SetAlarmTimer 23 59 59"}},
        WakeUpCase{"early",
                   {2021, 3, 9, 8, 5, 3},
                   {{1021, 0}, {1023, 30}, {1025, 1}},
                   {},
                   {"SetRTCTimer 8 5 3", "SetAlarmTimer 0 30 1"}},
        WakeUpCase{"clock_refused", {2021, 3, 9, 8, 5, 3}, {{1021, 6}}, {"fault status 0"}, {"SetRTCTimer 8 5 3"}}),
    CaseName());

TEST(Config3LoadDefaultTest, RereadsEveryValueAndKeepsTheSelections) {
  RunLoadDefaultCase({2,
                      {"set startup-shutdown 2", "set delay-time 106", "set alarm 07:05:00", "set rtc-wakeup 1"},
                      {{1001, kVoltagePairs[2]}, {1007, "5 Mins"}, {1010, "7"}, {1009, "Enable"}},
                      {{1013, 3}, {1023, 45}},
                      {{1001, kVoltagePairs[0]}, {1007, "20 sec"}, {1010, "0"}, {1009, "Disable"}}});
}

}  // namespace
}  // namespace kavrel::test
