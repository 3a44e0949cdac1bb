// SPDX-License-Identifier: MIT
// "Config 3"'s wake-up time as the library is called for it: the
// controller's clock set from local time first, then the wake-up time.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "dialogconfigtab3.h"
#include "page_fixture.h"

namespace {

// The clock and wake-up settings the page made, in order, as "name h m s".
std::vector<std::string> g_timeSettings;

// Notes the call, then passes it on unchanged to the library's setter of the same name. The
// pointer type is built from Args, so callers must pass exactly the types the setter takes, here
// ints.
template <typename... Args>
int RecordAndSend(const char* setting, Args... args) {
  std::string call = setting;
  ((call += " " + std::to_string(args)), ...);
  // Noted before the call goes out, so a setting the controller refuses is listed too;
  // "clock_refused" relies on this.
  g_timeSettings.push_back(call);
  // RTLD_NEXT looks past this program's own definition; finding that one again would recurse
  // without end.
  return reinterpret_cast<int (*)(Args...)>(dlsym(RTLD_NEXT, setting))(args...);
}

}  // namespace

extern "C" int SetRTCTimer(int nHour, int nMin, int nSec) { return RecordAndSend("SetRTCTimer", nHour, nMin, nSec); }
extern "C" int SetAlarmTimer(int nHour, int nMin, int nSec) {
  return RecordAndSend("SetAlarmTimer", nHour, nMin, nSec);
}

namespace kavrel::test {
namespace {

using C = CDialogConfigTab3;

struct WakeUpCase {
  const char* name;
  ui::LocalTime now;
  std::map<int, int> selections;
  std::vector<std::string> commands;
  std::vector<std::string> settings;
};
void PrintTo(const WakeUpCase& c, std::ostream* os) { *os << c.name; }

class WakeUpTimeTest : public PageTest<CDialogConfigTab3>, public ::testing::WithParamInterface<WakeUpCase> {
 protected:
  void TearDown() override {
    PageTest::TearDown();
    g_timeSettings.clear();
  }
};

TEST_P(WakeUpTimeTest, SetsTheControllersClockFromLocalTimeFirst) {
  fakes.clock.time = GetParam().now;
  for (const auto& [selector, index] : GetParam().selections) Select(selector, index);
  Commands(GetParam().commands);

  Click(C::kWakeUpSet);

  EXPECT_EQ(g_timeSettings, GetParam().settings);
  // One reading must serve hour, minute and second: separate readings could straddle a minute and
  // mix 8:05:59 with 8:06:00.
  EXPECT_EQ(fakes.clock.nowCalls, 1);
}

// Selector indexes equal the numbers sent. "early" sends 0:30:01 although the clock stands at
// 8:05:03, so an earlier time goes out as chosen. With the clock refused, SetAlarmTimer isn't
// called.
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

}  // namespace
}  // namespace kavrel::test
