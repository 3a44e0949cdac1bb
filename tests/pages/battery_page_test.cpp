// SPDX-License-Identifier: MIT
// The Battery page against the simulated battery module: the probe, the
// thirteen reads, the "Update" groups, the settings, the polling of the
// values that move, and the events the library reports on its own threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "battery_page_fixture.h"

namespace kavrel::test {
namespace {

// Runs the Battery page with its timers fired by hand, its buttons clicked from the test and the
// requests on the simulated line counted. The first selection sends a probe; if the module
// answers, the refresh timer carries out the reads of the plan one by one, and the poll timer
// takes over afterwards. Tables of cases feed shared runners, so a new value, button or event is
// mostly a new row. Library events arrive on other threads, which is why those tests wait for a
// condition instead of checking at once.
const std::vector<int> kFields = {C::kMcuVersion,  C::kIgnition, C::kHwVersion, C::kInputVoltage,  C::kThreshold,
                                  C::kPowerMode,   C::kMdo1,     C::kMdo2,      C::kBatteryStatus, C::kBatteryVoltage,
                                  C::kTemperature, C::kCapacity, C::kDelayTime, C::kDelayCounting};
// The values the polling reads, in its order.
constexpr int kPolledFields[] = {C::kInputVoltage, C::kBatteryStatus, C::kBatteryVoltage,
                                 C::kTemperature,  C::kCapacity,      C::kDelayCounting};

// The refresh sequence: the fields of each read and the texts of the
// simulated module's defaults.
const RefreshPlan kRefresh = {kFields,
                              {{C::kMcuVersion},
                               {C::kHwVersion},
                               {C::kIgnition},
                               {C::kInputVoltage},
                               {C::kMdo1, C::kMdo2},
                               {C::kPowerMode},
                               {C::kThreshold},
                               {C::kBatteryStatus},
                               {C::kBatteryVoltage},
                               {C::kTemperature},
                               {C::kCapacity},
                               {C::kDelayTime},
                               {C::kDelayCounting}},
                              {{C::kMcuVersion, "PMK_R03"},
                               {C::kHwVersion, "A"},
                               {C::kIgnition, "ON"},
                               {C::kInputVoltage, "12.3 V"},
                               {C::kMdo1, "Low"},
                               {C::kMdo2, "Low"},
                               {C::kPowerMode, "12V"},
                               {C::kThreshold, "12.5V  11.5V  /  25.0V   23.0V"},
                               {C::kBatteryStatus, "Charge Finish."},
                               {C::kBatteryVoltage, "8.3 V"},
                               {C::kTemperature, "27\u00B0C"},
                               {C::kCapacity, "100 %"},
                               {C::kDelayTime, "5 Mins"},
                               {C::kDelayCounting, "300 Sec"}}};

TEST_F(BatteryPageTest, StartsWithSelectorsWithoutAChoiceAndTheRedEventTextsHidden) {
  const std::pair<int, std::vector<std::string>> selectors[] = {
      {C::kMdo1Selector, {"Low", "High"}},
      {C::kMdo2Selector, {"Low", "High"}},
      {C::kDelaySelector, {"5 Mins", "10 Mins", "15 Mins", "20 Mins", "30 Mins", "45 Mins"}}};
  for (const auto& [id, items] : selectors) {
    EXPECT_EQ(Items(id), items) << id;
    // An index of -1 means no item is selected.
    EXPECT_EQ(page->SelectedIndex(id), -1) << id;  // until a read or the person chooses
  }
  for (const auto& [field, text] : kEventTexts) EXPECT_EQ(Text(field), text);
  EXPECT_EQ(Text(kClear), "Clear");
  EXPECT_TRUE(ShownEventControls().empty());
  for (int field : kFields) EXPECT_EQ(Text(field), "") << field;
}

TEST_F(BatteryPageTest, FirstSelectionProbesThenReadsThirteenValuesOnceAndStartsPolling) {
  const size_t requests = line.Requests();

  // The indexes 1, 1 and 4 are High, High and 30 Mins, while the module's defaults read Low, Low
  // and 5 Mins, so the selectors and the values read differ on purpose in all three.
  RunRefreshCase({"defaults", {}, {}}, kRefresh,
                 {{C::kMdo1Selector, 1}, {C::kMdo2Selector, 1}, {C::kDelaySelector, 4}});

  // One request is the probe and thirteen are the reads, one for each group of fields in the plan.
  // The pair of MDO fields shares a read, which is why fourteen fields need just thirteen.
  EXPECT_EQ(line.Requests(), requests + 1 + 13);
  EXPECT_EQ(Timers().Period(CConfigPage::kPollTimer), 500);
  EXPECT_EQ(status.text, "unchanged");

  // Selecting the tab again must neither start a timer nor send a request: the total stays at the
  // same 14.
  const size_t starts = Timers().Starts().size();
  StartRefresh();
  EXPECT_EQ(Timers().Starts().size(), starts);
  EXPECT_EQ(line.Requests(), requests + 14);
}

TEST_F(BatteryPageTest, TheProbeRunsBeforeTheSequenceStarts) {
  const size_t requests = line.Requests();
  StartRefresh();
  EXPECT_EQ(line.Requests(), requests + 1);
  // Period 0 makes the first read due at once, but nothing more is sent until the test fires the
  // timer. The probe's answer is not shown either, so the status text is still empty.
  EXPECT_EQ(Timers().Starts(), (std::vector<std::pair<int, int>>{{CConfigPage::kRefreshTimer, 0}}));
  EXPECT_EQ(Text(C::kBatteryStatus), "");
}

TEST_F(BatteryPageTest, AbsentModuleShowsNotAvailableAndIsNotAskedAgain) {
  line.Command("battery detach");
  const size_t requests = line.Requests();

  StartRefresh();

  EXPECT_EQ(line.Requests(), requests + 1);
  // The failed probe still counts as the first show. That is why selecting the tab again, even
  // with the module attached, sends nothing and starts no timer.
  EXPECT_EQ(page->FirstShow(), 1u);
  EXPECT_TRUE(Timers().Starts().empty());
  for (int field : kFields) EXPECT_EQ(Text(field), field == C::kBatteryStatus ? "N/A" : "") << field;

  line.Command("battery attach");
  StartRefresh();
  EXPECT_EQ(line.Requests(), requests + 1);
  EXPECT_TRUE(Timers().Starts().empty());

  // The group's button does not depend on the first show, so it reads the module once it is back.
  Click(C::kBatteryUpdate);
  EXPECT_EQ(Text(C::kBatteryStatus), "Charge Finish.");
}

// Each case changes the simulated module first, runs the whole refresh, and names the fields its
// commands bear on.
class ValueTextTest : public BatteryPageTest, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(ValueTextTest, ShowsEachValueInItsOwnText) { RunRefreshCase(GetParam(), kRefresh, {}); }

// The raw units differ between items: a supply voltage of 2400 is 24.0 V, in hundredths, while a
// battery voltage of 12345 is 12.3 V, in thousandths. An MDO value of 2 has bit 1 set and bit 0
// clear, so MDO2 is High and MDO1 Low. Delay index 5 is 45 minutes, which the counter shows as 45
// x 60 = 2700 seconds. Numbers outside a table, such as status 6 or ignition 2, read "Undefined".
INSTANTIATE_TEST_SUITE_P(
    Values, ValueTextTest,
    ::testing::Values(
        RefreshCase{"no_backup_battery", {"set bat-backup-status 0"}, {{C::kBatteryStatus, "N/A"}}},
        RefreshCase{"status_outside_table", {"set bat-backup-status 6"}, {{C::kBatteryStatus, "Undefined"}}},
        RefreshCase{"idle", {"set bat-backup-status 5"}, {{C::kBatteryStatus, "Idle."}}},
        RefreshCase{"discharging", {"set bat-backup-status 3"}, {{C::kBatteryStatus, "Discharge Now."}}},
        RefreshCase{"ignition_off", {"set bat-ignition 0"}, {{C::kIgnition, "OFF"}}},
        RefreshCase{"ignition_outside_table", {"set bat-ignition 2"}, {{C::kIgnition, "Undefined"}}},
        RefreshCase{"versions",
                    {"set bat-mcu-version 12", "set bat-hw-version 1"},
                    {{C::kMcuVersion, "PMK_R12"}, {C::kHwVersion, "B"}}},
        RefreshCase{"input_24_volts", {"set bat-supply-voltage 2400"}, {{C::kInputVoltage, "24.0 V"}}},
        RefreshCase{"volts_one_decimal", {"set bat-voltage 12345"}, {{C::kBatteryVoltage, "12.3 V"}}},
        RefreshCase{"mdo2_high", {"set bat-mdo 2"}, {{C::kMdo1, "Low"}, {C::kMdo2, "High"}}},
        RefreshCase{"power_mode_24v_and_high_range",
                    {"set bat-power-type 1", "set bat-power-range 1"},
                    {{C::kPowerMode, "24V"}, {C::kThreshold, "13.0V  12.0V  /  26.0V   24.0V"}}},
        RefreshCase{"below_zero", {"set bat-temperature -5"}, {{C::kTemperature, "-5\u00B0C"}}},
        RefreshCase{"capacity", {"set bat-capacity 85"}, {{C::kCapacity, "85 %"}}},
        RefreshCase{
            "longest_delay", {"set bat-delay 5"}, {{C::kDelayTime, "45 Mins"}, {C::kDelayCounting, "2700 Sec"}}}),
    CaseName());

// The first entry of emptied is the field whose painting is watched, so the list must not be
// empty. The refilled map may name more fields than emptied: the battery group rereads the delay
// time without blanking it first. The status is the text expected after the click, where "before"
// means the button left it alone.
struct UpdateCase {
  const char* name;
  int button;
  std::vector<int> emptied;
  std::map<int, std::string> refilled;
  std::string status;
};
void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.name; }

class GroupUpdateTest : public BatteryPageTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(GroupUpdateTest, EmptiesPaintsThenRereadsTheGroupWithPauses) {
  const UpdateCase& c = GetParam();
  // Delay index 2 gives 15 Mins and 900 Sec, unlike the default 5 Mins and 300 Sec, so a refilled
  // delay field must come from a new read.
  line.Command("set bat-delay 2");
  ShowPage(*page, true);
  // The marker text tells a field nobody wrote from one that was emptied or read again.
  MarkUnwritten(kFields);
  status.text = "before";
  // Painting left over from showing and marking the page is handled here, before the watch exists,
  // so that it is not taken for the first paint after the click.
  ProcessEvents(0);
  // The texts of the fields when the group's first field is first painted.
  std::optional<std::map<int, std::string>> atFirstPaint;
  // Later paints return early, because the snapshot must hold the moment before the first value
  // comes back.
  PaintWatch watch(*page, c.emptied.front(), [&] {
    if (atFirstPaint) return;
    atFirstPaint.emplace();
    for (int field : kFields) (*atFirstPaint)[field] = Text(field);
  });
  const size_t requests = line.Requests();

  Click(c.button);

  ASSERT_TRUE(atFirstPaint);
  for (int field : kFields) {
    const bool emptied = std::find(c.emptied.begin(), c.emptied.end(), field) != c.emptied.end();
    // At that paint the whole group is already blank and the other fields still carry the marker.
    // In the battery case the delay time is among those others, although it is refilled later.
    EXPECT_EQ(atFirstPaint->at(field), emptied ? "" : kUnwritten) << field;
    auto refilled = c.refilled.find(field);
    EXPECT_EQ(Text(field), refilled == c.refilled.end() ? kUnwritten : refilled->second) << field;
  }
  EXPECT_EQ(line.Requests(), requests + 6);
  // Six reads have five gaps, so there is no pause before the first or after the last. The pauses
  // are recorded by the fake clock.
  EXPECT_EQ(fakes.clock.Sleeps(), (std::vector<int>{50, 50, 50, 50, 50}));
  EXPECT_EQ(status.text, c.status);
}

// Both groups make six reads. The system group empties six fields and refills the same six; the
// battery group empties five and refills six. Just the system button clears the status text.
INSTANTIATE_TEST_SUITE_P(Groups, GroupUpdateTest,
                         ::testing::Values(UpdateCase{"system",
                                                      C::kSystemUpdate,
                                                      {C::kMcuVersion, C::kHwVersion, C::kIgnition, C::kInputVoltage,
                                                       C::kPowerMode, C::kThreshold},
                                                      {{C::kMcuVersion, "PMK_R03"},
                                                       {C::kHwVersion, "A"},
                                                       {C::kIgnition, "ON"},
                                                       {C::kInputVoltage, "12.3 V"},
                                                       {C::kPowerMode, "12V"},
                                                       {C::kThreshold, "12.5V  11.5V  /  25.0V   23.0V"}},
                                                      ""},
                                           UpdateCase{"battery",
                                                      C::kBatteryUpdate,
                                                      {C::kBatteryStatus, C::kBatteryVoltage, C::kTemperature,
                                                       C::kCapacity, C::kDelayCounting},
                                                      {{C::kBatteryStatus, "Charge Finish."},
                                                       {C::kBatteryVoltage, "8.3 V"},
                                                       {C::kTemperature, "27\u00B0C"},
                                                       {C::kCapacity, "100 %"},
                                                       {C::kDelayTime, "15 Mins"},
                                                       {C::kDelayCounting, "900 Sec"}},
                                                      "before"}),
                         CaseName());

// After the button, a case gives the status text, the number of requests, the fields written and
// the settings the simulator should then hold.
class BatterySettingTest : public BatteryPageTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(BatterySettingTest, ReportsAndRereadsTheItemAfterSuccessOnly) { RunButtonCase(GetParam(), kFields); }

// A successful setting costs two requests, the setting and the read back, while a refused one
// costs one and rewrites no field. Saving has nothing to read back, so it costs one either way.
// The MDO selectors are sent as one value: MDO1 High alone is 1, and both High is 1 + 2 = 3. Delay
// item 3 is sent as 3 and read back as 20 Mins.
INSTANTIATE_TEST_SUITE_P(
    Buttons, BatterySettingTest,
    ::testing::Values(
        ButtonCase{"mdo",
                   {{C::kMdo1Selector, 1}},
                   {},
                   C::kMdoSet,
                   "Set MCU GPO Success.",
                   2,
                   {{C::kMdo1, "High"}, {C::kMdo2, "Low"}},
                   {{"bat-mdo", "1"}}},
        ButtonCase{"mdo_both",
                   {{C::kMdo1Selector, 1}, {C::kMdo2Selector, 1}},
                   {},
                   C::kMdoSet,
                   "Set MCU GPO Success.",
                   2,
                   {{C::kMdo1, "High"}, {C::kMdo2, "High"}},
                   {{"bat-mdo", "3"}}},
        ButtonCase{
            "mdo_refused", {{C::kMdo1Selector, 1}}, {"fault status 0"}, C::kMdoSet, "Set MCU GPO Failed!!!", 1, {}, {}},
        ButtonCase{"delay",
                   {{C::kDelaySelector, 3}},
                   {},
                   C::kDelaySet,
                   "Set Delay Time Control Success.",
                   2,
                   {{C::kDelayTime, "20 Mins"}},
                   {{"bat-delay", "3"}}},
        ButtonCase{"delay_refused",
                   {{C::kDelaySelector, 3}},
                   {"fault status 0"},
                   C::kDelaySet,
                   "Set Delay Time Control Failed!!!",
                   1,
                   {},
                   {}},
        ButtonCase{"save", {}, {}, C::kSaveButton, "Update Flash Success.", 1, {}, {}},
        ButtonCase{"save_refused", {}, {"fault status 0"}, C::kSaveButton, "Update Flash Failed!!!", 1, {}, {}}),
    CaseName());

// The events are sent one after another, and shown is what they leave visible together, "Clear"
// included.
struct EventCase {
  const char* name;
  std::vector<int> events;
  std::set<int> shown;
};
void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class BatteryEventTest : public BatteryPageTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(BatteryEventTest, EventsOnAHiddenPageShowWhenItIsSelectedUntilCleared) {
  const size_t requests = line.Requests();

  for (int event : GetParam().events) {
    line.Command("notify battery " + std::to_string(event));
    // Any nonzero event shows "Clear", so for the first one this waits for its arrival. For a
    // later one "Clear" is already there and the wait ends at once, which is why the full set is
    // awaited after the loop.
    ASSERT_TRUE(WaitUntil([&] { return Shown(*page, kClear); }));
  }
  ASSERT_TRUE(WaitUntil([&] { return ShownEventControls() == GetParam().shown; }));
  // The controls are marked as shown although the page itself is hidden, so the events are not
  // lost before the tab is opened.
  EXPECT_FALSE(page->IsPageVisible());

  ShowPage(*page, true);
  ASSERT_TRUE(page->IsPageVisible());
  for (int id : GetParam().shown) EXPECT_TRUE(Shown(*page, id)) << id;

  Click(kClear);
  EXPECT_TRUE(ShownEventControls().empty());
  // Showing and clearing events is local to the page: neither asks the module for anything.
  EXPECT_EQ(line.Requests(), requests);
}

// Each event is a set of bits: 1 is the low backup battery, 2 over temperature, 4 under
// temperature and 8 Vin lost. So 5 is 4 + 1, and 5 followed by 2 leaves three texts. Bits above
// these show no text of their own: 16 brings up "Clear" alone, and 0x81 is 0x80 + 1, which shows
// the low battery.
INSTANTIATE_TEST_SUITE_P(
    Bits, BatteryEventTest,
    ::testing::Values(EventCase{"low_and_under", {5}, {C::kLowBackupBattery, C::kUnderTemperature, kClear}},
                      EventCase{"later_event_adds",
                                {5, 2},
                                {C::kLowBackupBattery, C::kUnderTemperature, C::kOverTemperature, kClear}},
                      EventCase{"vin_lost", {8}, {C::kVinLost, kClear}},
                      EventCase{"all_four",
                                {15},
                                {C::kLowBackupBattery, C::kUnderTemperature, C::kOverTemperature, C::kVinLost, kClear}},
                      EventCase{"high_bit_clear_only", {16}, {kClear}},
                      EventCase{"high_bits_with_one", {0x81}, {C::kLowBackupBattery, kClear}}),
    CaseName());

TEST_F(BatteryPageTest, ZeroEventChangesNothing) {
  page->ShowEvents(0);
  EXPECT_TRUE(ShownEventControls().empty());
  page->ShowEvents(4);
  // A zero event must not hide what an earlier one showed, nor bring up "Clear" on a page without
  // events, as checked first.
  page->ShowEvents(0);
  EXPECT_EQ(ShownEventControls(), (std::set<int>{C::kUnderTemperature, kClear}));
}

TEST_F(BatteryPageTest, EventsAfterThePageIsGoneTouchNothingAndReachTheNextPage) {
  line.Command("notify battery 15");
  // The page goes away while its event may still be on the way. Running the event loop afterwards
  // gives a late delivery its chance to touch the destroyed page.
  page.reset();
  ProcessEvents(0);

  page = std::make_unique<CDialogConfigTab5>(ui::PageContext{fakes.services, &status});
  line.Command("notify battery 2");
  EXPECT_TRUE(WaitUntil([&] { return Shown(*page, C::kOverTemperature) && Shown(*page, kClear); }));
}

TEST_F(BatteryPageTest, PollingRotatesTheSixValuesWhileVisibleAndResumesInPhase) {
  RunSequence();
  ShowPage(*page, true);
  // Hidden after the second tick, shown again for the others.
  const bool visible[] = {true, true, false, false, true, true, true, true, true};
  size_t next = 0;
  for (bool shown : visible) {
    ShowPage(*page, shown);
    // Marking the fields again before each tick shows which one this tick wrote.
    MarkUnwritten(kFields);
    const size_t requests = line.Requests();

    ASSERT_TRUE(Timers().Fire(2));

    // The timer keeps its period while the page is hidden; only the request is left out.
    EXPECT_EQ(Timers().Period(2), 500);
    EXPECT_EQ(line.Requests(), requests + (shown ? 1 : 0));
    for (int field : kFields) {
      const bool read = shown && field == kPolledFields[next % std::size(kPolledFields)];
      EXPECT_EQ(Text(field) != kUnwritten, read) << field;
    }
    if (shown) ++next;
  }
}

TEST_F(BatteryPageTest, CountDownAndChargeMoveOnScreen) {
  RunSequence();
  ShowPage(*page, true);
  const std::string before = Text(C::kDelayCounting);
  line.Command("set bat-ignition 0");
  line.Command("set bat-capacity 90");
  line.Command("advance 100");
  // The counter can move while the ticks run, so the value is taken before and after them and the
  // text may match either.
  const std::string earliest = line.Command("get bat-delay-remaining");

  // Six ticks are one full rotation, so the capacity and the counter are both read again whatever
  // the starting phase.
  for (int tick = 0; tick < 6; ++tick) ASSERT_TRUE(Timers().Fire(2));

  const std::string latest = line.Command("get bat-delay-remaining");
  const std::string counting = Text(C::kDelayCounting);
  EXPECT_NE(counting, before);
  EXPECT_TRUE(counting == earliest + " Sec" || counting == latest + " Sec") << counting;
  EXPECT_EQ(Text(C::kCapacity), "90 %");
}

// While paused, each probe is one read of the rotation; the page need not be
// shown again for the polling to come back.
TEST_F(BatteryPageTest, AFailedPollPausesPollingUntilAProbeFindsTheModuleAgain) {
  RunSequence();
  ShowPage(*page, true);
  line.Command("battery detach");
  const size_t requests = line.Requests();

  // The first poll reads the input voltage. The rotation moves on even when a read fails, so the
  // next probe asks for the status and the third for the battery voltage, the field checked at the
  // end.
  ASSERT_TRUE(Timers().Fire(2));
  EXPECT_EQ(Text(C::kInputVoltage), "?");
  EXPECT_TRUE(page->PollingPaused());
  EXPECT_EQ(Timers().Period(2), CConfigPage::kProbeMs);
  ASSERT_TRUE(Timers().Fire(2));
  EXPECT_EQ(line.Requests(), requests + 2);
  EXPECT_TRUE(page->PollingPaused());

  line.Command("battery attach");
  ASSERT_TRUE(Timers().Fire(2));
  EXPECT_EQ(line.Requests(), requests + 3);
  EXPECT_FALSE(page->PollingPaused());
  EXPECT_EQ(Timers().Period(2), 500);
  EXPECT_EQ(Text(C::kBatteryVoltage), "8.3 V");
}

}  // namespace
}  // namespace kavrel::test
