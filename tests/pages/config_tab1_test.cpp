// SPDX-License-Identifier: MIT
// The "Config 1" page against the simulator: the BIOS version, the twelve
// reads of its refresh, its buttons, the rows that follow the slot modes,
// the polling of ignition, voltage and frequency, and "Load Default".
#include <gtest/gtest.h>

#include "config_tab1_fixture.h"

namespace kavrel::test {
namespace {

using namespace config1;

// The selectors and the item each has at the start.
const std::map<int, int> kStartItems = {
    {C::kWwan1Selector, 1},  {C::kWwanWakeup1Selector, 0}, {C::kWwan2Selector, 1},     {C::kWwan3Selector, 1},
    {C::kWwan4Selector, 1},  {C::kWiFiSelector, 1},        {C::kBluetoothSelector, 1}, {C::kSim1Selector, 0},
    {C::kSim2Selector, 0},   {C::kSim3Selector, 0},        {C::kSim4Selector, 0},      {C::kSlotCn3Selector, 1},
    {C::kSlotCn4Selector, 1}};

// The page is built in the fixture's SetUp, after UseFirmwareTable has named a table with version
// string 2. The second half points the library at a missing table and runs a whole refresh: a page
// that read the version again would then lose "1.07.B2".
TEST_F(Config1Test, BuildsItsControlsAndReadsTheBiosVersionOnce) {
  EXPECT_EQ(Text(C::kBiosVersion), kBiosVersion);
  // 1050 is the label of the Bluetooth row; it has no constant here and stands as a bare number in
  // kCn3Rows too, so both places must change together.
  const std::map<int, const char*> texts = {{C::kWwan4Label, "WWAN 4 (CN4) :"},
                                            {C::kSim4Label, "WWAN 4 :"},
                                            {C::kWiFiLabel, "WiFi (CN3) :"},
                                            {1050, "BT (CN3) :"},
                                            {C::kWwanSet, "Set"},
                                            {C::kSlotSet, "Set"}};
  for (const auto& [id, text] : texts) EXPECT_EQ(Text(id), text) << id;
  // Every selector shows a read value: no choice before the first read.
  for (const auto& [selector, item] : kStartItems) EXPECT_EQ(page->SelectedIndex(selector), -1) << selector;
  // The order of the items matters, because the tests choose them by index. Index 1 is "Enable" or
  // "PCIE", just as a set bit in the controller's value, but for the SIM cards it runs the other
  // way: index 0, "SIM Card 1", is a 1 in the controller.
  const std::map<int, std::vector<std::string>> items = {{C::kWwan1Selector, {"Disable", "Enable"}},
                                                         {C::kSim1Selector, {"SIM Card 1", "SIM Card 2"}},
                                                         {C::kSlotCn4Selector, {"SATA", "PCIE"}}};
  for (const auto& [selector, expected] : items) EXPECT_EQ(Items(selector), expected) << selector;
  for (int id : {C::kBiosVersion, C::kMcuVersion, C::kSlotCn3}) EXPECT_TRUE(ReadOnly(*page, id)) << id;

  // Changing the table now cannot touch the text already shown; only a new read of the version
  // during the refresh could.
  UseFirmwareTable(kMissingTable);
  RefreshSteps(kFields);
  EXPECT_EQ(Text(C::kBiosVersion), kBiosVersion);
}

TEST_F(Config1Test, WithoutFirmwareTableTheBiosVersionIsUnknown) {
  // The fixture's own page has its version by now, so the missing table must be named before a
  // second page is built. TearDown forgets the name again, which keeps it from the next test.
  UseFirmwareTable(kMissingTable);
  CDialogConfigTab1 other(ui::PageContext{fakes.services, &status});
  EXPECT_EQ(other.Text(C::kBiosVersion), "unknown");
}

// Wine builds such a table where the host withholds its own.
TEST_F(Config1Test, ATableThatNamesNoVersionShowsItUnknown) {
  // String number 0 means "no string" in SMBIOS, so the strings are in the file but the version
  // points at none of them. The path depends only on the process, so this overwrites the fixture's
  // own table; that does no harm, as the fixture's page is already built, and TearDown still has
  // just one file to remove.
  UseFirmwareTable(WriteBiosTable(0x00));
  CDialogConfigTab1 other(ui::PageContext{fakes.services, &status});
  EXPECT_EQ(other.Text(C::kBiosVersion), "unknown");
}

class Config1RefreshTest : public Config1Test, public ::testing::WithParamInterface<RefreshCase> {};

// The plan holds three things: the fields, the fields filled by each of the twelve reads in order,
// and the texts for the simulator's default values. The groups are uneven because one controller
// value can carry several items: the fifth read fills five WWAN fields and the last one both
// slots, which makes 17 fields out of 12 reads. A new read needs a group here, an entry in kFields
// and a default text.
TEST_P(Config1RefreshTest, TwelveReadsInOrderFillEveryFieldAndLeaveTheSelectors) {
  const RefreshPlan plan = {kFields,
                            {{C::kMcuVersion},
                             {C::kIgnition},
                             {C::kInputVoltage},
                             {C::kInputFrequency},
                             {C::kWwan1, C::kWwanWakeup1, C::kWwan2, C::kWwan3, C::kWwan4},
                             {C::kWiFi},
                             {C::kBluetooth},
                             {C::kSim1},
                             {C::kSim2},
                             {C::kSim3},
                             {C::kSim4},
                             {C::kSlotCn3, C::kSlotCn4}},
                            {{C::kMcuVersion, "KRL4N03"},
                             {C::kIgnition, "ON"},
                             {C::kInputVoltage, "12.3 V"},
                             {C::kInputFrequency, "50 Hz"},
                             {C::kWwan1, "Enable"},
                             {C::kWwanWakeup1, "Enable"},
                             {C::kWwan2, "Enable"},
                             {C::kWwan3, "Enable"},
                             {C::kWwan4, "Enable"},
                             {C::kWiFi, "Enable"},
                             {C::kBluetooth, "Enable"},
                             {C::kSim1, "SIM Card 1"},
                             {C::kSim2, "SIM Card 1"},
                             {C::kSim3, "SIM Card 1"},
                             {C::kSim4, "SIM Card 1"},
                             {C::kSlotCn3, "PCIE"},
                             {C::kSlotCn4, "PCIE"}}};
  // 1 - item turns 0 into 1 and 1 into 0, so the choice stays inside a two-item list: WWAN 1 goes
  // from 1 to 0, SIM 1 from 0 to 1.
  std::map<int, int> otherItems;
  for (const auto& [selector, item] : kStartItems) otherItems[selector] = 1 - item;

  RunRefreshCase(GetParam(), plan, otherItems);
}

// Each case lists only the texts that differ from the plan's defaults. "set wwan 137" is 128 + 8 +
// 1: WWAN 4, WWAN 2 and wake-up 1 on, while the missing 2 and 32 turn WWAN 1 and WWAN 3 off. WiFi
// 8 lacks bit 0, so it reads "Disable". Voltage counts tenths (245 is "24.5 V") and the MCU
// version is padded to two digits (0 is "00"). The controller numbers SIMs from 0, so sim1 fills
// kSim2. Ignition 2 has no name of its own and shows "Undefined".
INSTANTIATE_TEST_SUITE_P(Values, Config1RefreshTest,
                         ::testing::Values(RefreshCase{"defaults", {}, {}},
                                           RefreshCase{
                                               "changed",
                                               {"set mcu-version 12", "set ignition 0", "set supply-voltage 245",
                                                "set input-frequency 60", "set wwan 137", "set wifi 8", "set bt 0",
                                                "set sim1 0", "set sim3 0", "set pcie-mode 1"},
                                               {{C::kMcuVersion, "KRL4N12"},
                                                {C::kIgnition, "OFF"},
                                                {C::kInputVoltage, "24.5 V"},
                                                {C::kInputFrequency, "60 Hz"},
                                                {C::kWwan1, "Disable"},
                                                {C::kWwan3, "Disable"},
                                                {C::kWiFi, "Disable"},
                                                {C::kBluetooth, "Disable"},
                                                {C::kSim2, "SIM Card 2"},
                                                {C::kSim4, "SIM Card 2"},
                                                {C::kSlotCn4, "SATA"}}},
                                           RefreshCase{"outside_tables",
                                                       {"set ignition 2", "set supply-voltage 90", "set mcu-version 0",
                                                        "set input-frequency 0"},
                                                       {{C::kMcuVersion, "KRL4N00"},
                                                        {C::kIgnition, "Undefined"},
                                                        {C::kInputVoltage, "9.0 V"},
                                                        {C::kInputFrequency, "0 Hz"}}}),
                         CaseName());

TEST_F(Config1Test, WithoutControllerEveryControllerFieldShowsQuestionMarkAndRowsStay) {
  // The line goes down before the first refresh, so no controller value has ever reached the page.
  Disconnect();

  RefreshSteps(kFields);

  // The frequency keeps its unit on a failed read, while the voltage drops its own and shows a
  // bare "?".
  for (int field : kFields) EXPECT_EQ(Text(field), field == C::kInputFrequency ? "? Hz" : "?") << field;
  EXPECT_EQ(Text(C::kBiosVersion), kBiosVersion);
  // A failed read gives no slot mode, so the rows must stay visible as they were at the start.
  // Treating the failure as mode 0 would hide both sets.
  ExpectRowsShown(kCn3Rows, true);
  ExpectRowsShown(kCn4Rows, true);
}

class SlotRowsTest : public Config1Test, public ::testing::WithParamInterface<SlotCase> {};

// The first read sets a known state and checks it, so the second one has something to change or
// keep. The order is fixed: RefreshAgain rearms the page for another sequence, which only makes
// sense after a first one.
TEST_P(SlotRowsTest, RowsFollowTheLastDefinedSlotMode) {
  ReadSlotModes(GetParam());
  ReadSlotModesAgain(GetParam());
}

// Bit 0 of the mode is CN3 and bit 1 is CN4, set for PCIE: mode 2 shows CN3 as "SATA" with its
// rows hidden and CN4 as "PCIE" with its rows shown. For the button cases the same bits pick the
// items, so 1 chooses PCIE for CN3 and SATA for CN4. In the failing case the 0 after Fails is not
// used; the texts turn to "?" but the rows stay as mode 1 left them, CN3 shown and CN4 hidden.
INSTANTIATE_TEST_SUITE_P(
    Modes, SlotRowsTest,
    ::testing::Values(SlotCase{"cn3_sata", 3, SlotCase::Then::Read, 2, "SATA", "PCIE", false, true},
                      SlotCase{"cn4_sata", 3, SlotCase::Then::Read, 1, "PCIE", "SATA", true, false},
                      SlotCase{"both_sata", 3, SlotCase::Then::Read, 0, "SATA", "SATA", false, false},
                      SlotCase{"both_back_to_pcie", 0, SlotCase::Then::Read, 3, "PCIE", "PCIE", true, true},
                      SlotCase{"button_shows_again", 0, SlotCase::Then::Button, 3, "PCIE", "PCIE", true, true},
                      SlotCase{"button_hides", 3, SlotCase::Then::Button, 1, "PCIE", "SATA", true, false},
                      SlotCase{"failed_read_keeps_rows", 1, SlotCase::Then::Fails, 0, "?", "?", true, false}),
    CaseName());

TEST_F(Config1Test, HiddenWwan4SelectorIsStillSentByTheWwanButton) {
  // Mode 1 leaves bit 1 clear, which hides the CN4 rows and the WWAN 4 selector with them.
  line.Command("set pcie-mode 1");
  RefreshSteps(kFields);
  ASSERT_FALSE(Shown(*page, C::kWwan4Selector));
  Select(C::kWwan4Selector, 0);

  // One value carries all five WWAN items, so the button cannot leave the hidden one out. All on
  // is 128 + 32 + 8 + 2 + 1 = 171; without the 128 of WWAN 4, 43 remains.
  Click(C::kWwanSet);

  EXPECT_EQ(status.text, "Set WWAN Control Success.");
  EXPECT_EQ(Text(C::kWwan4), "Disable");
  // WWAN 4 off; the other four as the controller reported them.
  EXPECT_EQ(line.Command("get wwan"), "43");
}

class Config1ButtonTest : public Config1Test, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(Config1ButtonTest, SendsTheSelectionsReportsAndRereadsTheItem) { RunButtonCase(GetParam(), kFields); }

// The four SIM buttons share this text, so only the field and the controller's sim value tell
// which card was switched.
constexpr const char* kSimSuccess = "Set SIM Card Select Success.";

// The number after the status text counts requests: 2 for a set and its reread, 1 when the set is
// refused and no reread follows, 0 for a disabled button. The "wwan" case sends 32 for WWAN 3 plus
// 1 for wake-up 1, so 33. WiFi is sent as 8 or 9: bit 0 follows the choice, bit 3 is set both
// times. In "wifi_enable" and "sim_wwan4" the controller is changed but the selector is not, so
// the new value can only come from the button. "sim_wwan3" also checks that its neighbours keep
// their 1.
INSTANTIATE_TEST_SUITE_P(
    Buttons, Config1ButtonTest,
    ::testing::Values(
        ButtonCase{"wwan",
                   {{C::kWwan1Selector, 0},
                    {C::kWwanWakeup1Selector, 1},
                    {C::kWwan2Selector, 0},
                    {C::kWwan3Selector, 1},
                    {C::kWwan4Selector, 0}},
                   {},
                   C::kWwanSet,
                   "Set WWAN Control Success.",
                   2,
                   {{C::kWwan1, "Disable"},
                    {C::kWwanWakeup1, "Enable"},
                    {C::kWwan2, "Disable"},
                    {C::kWwan3, "Enable"},
                    {C::kWwan4, "Disable"}},
                   {{"wwan", "33"}}},
        ButtonCase{"wwan_refused",
                   {{C::kWwan1Selector, 0}},
                   {"fault status 0"},
                   C::kWwanSet,
                   "Set WWAN Control Failed!!!",
                   1,
                   {},
                   {}},
        ButtonCase{"wifi_disable_power_on",
                   {{C::kWiFiSelector, 0}},
                   {},
                   C::kWiFiSet,
                   "Set WiFi Control Success.",
                   2,
                   {{C::kWiFi, "Disable"}},
                   {{"wifi", "8"}}},
        ButtonCase{"wifi_enable",
                   {},
                   {"set wifi 0"},
                   C::kWiFiSet,
                   "Set WiFi Control Success.",
                   2,
                   {{C::kWiFi, "Enable"}},
                   {{"wifi", "9"}}},
        ButtonCase{"wifi_refused",
                   {{C::kWiFiSelector, 0}},
                   {"fault status 2"},
                   C::kWiFiSet,
                   "Set WiFi Control Failed!!!",
                   1,
                   {},
                   {}},
        // No choice: the button is disabled and sends nothing.
        ButtonCase{"wifi_no_selection", {{C::kWiFiSelector, -1}}, {}, C::kWiFiSet, "unchanged", 0, {}, {{"wifi", "9"}}},
        ButtonCase{"bt",
                   {{C::kBluetoothSelector, 0}},
                   {},
                   C::kBluetoothSet,
                   "Set BT Control Success.",
                   2,
                   {{C::kBluetooth, "Disable"}},
                   {{"bt", "0"}}},
        ButtonCase{"bt_refused",
                   {{C::kBluetoothSelector, 0}},
                   {"fault status 0"},
                   C::kBluetoothSet,
                   "Set BT Control Failed!!!",
                   1,
                   {},
                   {}},
        ButtonCase{"slot_modes",
                   {{C::kSlotCn3Selector, 0}, {C::kSlotCn4Selector, 1}},
                   {},
                   C::kSlotSet,
                   "Set PCIE SATA Mode Success.",
                   2,
                   {{C::kSlotCn3, "SATA"}, {C::kSlotCn4, "PCIE"}},
                   {{"pcie-mode", "2"}}},
        ButtonCase{"slot_modes_refused",
                   {{C::kSlotCn3Selector, 0}},
                   {"fault status 0"},
                   C::kSlotSet,
                   "Set PCIE SATA Mode Failed!!!",
                   1,
                   {},
                   {}},
        ButtonCase{"sim_wwan1",
                   {{C::kSim1Selector, 1}},
                   {},
                   C::kSim1Set,
                   kSimSuccess,
                   2,
                   {{C::kSim1, "SIM Card 2"}},
                   {{"sim0", "0"}}},
        ButtonCase{"sim_wwan2",
                   {{C::kSim2Selector, 1}},
                   {},
                   C::kSim2Set,
                   kSimSuccess,
                   2,
                   {{C::kSim2, "SIM Card 2"}},
                   {{"sim1", "0"}}},
        ButtonCase{"sim_wwan3",
                   {{C::kSim3Selector, 1}},
                   {},
                   C::kSim3Set,
                   kSimSuccess,
                   2,
                   {{C::kSim3, "SIM Card 2"}},
                   {{"sim2", "0"}, {"sim1", "1"}, {"sim3", "1"}}},
        ButtonCase{
            "sim_wwan4", {}, {"set sim3 0"}, C::kSim4Set, kSimSuccess, 2, {{C::kSim4, "SIM Card 1"}}, {{"sim3", "1"}}},
        ButtonCase{"sim_refused",
                   {{C::kSim3Selector, 1}},
                   {"fault status 0"},
                   C::kSim3Set,
                   "Set SIM Card Select Failed!!!",
                   1,
                   {},
                   {}}),
    CaseName());

TEST_F(Config1Test, PollsIgnitionVoltageAndFrequencyInTurnWhileVisible) {
  RefreshSteps(kFields);
  ASSERT_EQ(Timers().Period(CConfigPage::kPollTimer), CDialogConfigTab1::kPollMs);
  // These changes come after the refresh, so the new texts can only reach the fields through the
  // polls.
  Commands({"set ignition 0", "set supply-voltage 245", "set input-frequency 60"});
  ShowPage(*page, true);

  // The fourth entry is ignition again: after three polls the turn starts over.
  const std::vector<std::map<int, const char*>> rotation = {{{C::kIgnition, "OFF"}},
                                                            {{C::kInputVoltage, "24.5 V"}},
                                                            {{C::kInputFrequency, "60 Hz"}},
                                                            {{C::kIgnition, "OFF"}}};
  for (const auto& written : rotation) {
    // Ignition reads "OFF" in the first and the fourth turn. Without new marks before each poll,
    // the old text would pass for a new write.
    MarkUnwritten(kFields);
    const size_t requests = line.Requests();
    ASSERT_TRUE(Timers().Fire(CConfigPage::kPollTimer));
    EXPECT_EQ(line.Requests(), requests + 1);
    ExpectFields(kFields, written);
    EXPECT_EQ(Timers().Period(CConfigPage::kPollTimer), CDialogConfigTab1::kPollMs);
  }

  // Hiding the page does not stop the timer: it still fires and keeps its period, but sends no
  // request. Polling can thus go on when the page is shown again.
  ShowPage(*page, false);
  const size_t requests = line.Requests();
  ASSERT_TRUE(Timers().Fire(CConfigPage::kPollTimer));
  EXPECT_EQ(line.Requests(), requests);
  EXPECT_EQ(Timers().Period(CConfigPage::kPollTimer), CDialogConfigTab1::kPollMs);
}

TEST_F(Config1Test, PollsOnlyAfterTheRefreshSequence) {
  // The page is visible from the start, so what holds polling back here is the running sequence
  // and not a hidden page.
  ShowPage(*page, true);
  StartRefresh();
  // Eleven of the twelve reads; the poll timer may start only with the last one, outside the loop.
  // A read added to the refresh changes this count.
  for (int step = 0; step < 11; ++step) {
    ASSERT_TRUE(Timers().Fire(CConfigPage::kRefreshTimer));
    EXPECT_FALSE(Timers().Running(CConfigPage::kPollTimer)) << step;
  }
  ASSERT_TRUE(Timers().Fire(CConfigPage::kRefreshTimer));
  EXPECT_TRUE(Timers().Running(CConfigPage::kPollTimer));
}

TEST_F(Config1Test, FailedPollPausesPollingAndAProbeResumesIt) {
  RefreshSteps(kFields);
  ShowPage(*page, true);
  // The fault is set after a good refresh, so the first request to fail is the first poll, which
  // reads ignition.
  line.Command("fault silent always");

  size_t requests = line.Requests();
  ASSERT_TRUE(Timers().Fire(CConfigPage::kPollTimer));
  EXPECT_EQ(line.Requests(), requests + 1);
  EXPECT_EQ(Text(C::kIgnition), "?");
  EXPECT_TRUE(page->PollingPaused());
  EXPECT_EQ(Timers().Period(CConfigPage::kPollTimer), CConfigPage::kProbeMs);

  // The timer now runs at kProbeMs, and each tick sends one request as a probe. An unanswered
  // probe leaves the page paused; the count is 2 because it includes the poll that failed.
  ASSERT_TRUE(Timers().Fire(CConfigPage::kPollTimer));
  EXPECT_EQ(line.Requests(), requests + 2);
  EXPECT_TRUE(page->PollingPaused());

  // A single answered probe ends the pause and brings the period back from kProbeMs to kPollMs.
  line.Command("fault clear");
  ASSERT_TRUE(Timers().Fire(CConfigPage::kPollTimer));
  EXPECT_FALSE(page->PollingPaused());
  EXPECT_EQ(Text(C::kInputFrequency), "50 Hz");
  EXPECT_EQ(Timers().Period(CConfigPage::kPollTimer), CDialogConfigTab1::kPollMs);
}

// Wake-up 1 enabled in the controller: a "Set" that switches only WWAN 2 off
// leaves it enabled, because its selector started from the controller's state.
TEST_F(Config1Test, SetSendsTheControllersStateForItemsThePersonLeftAlone) {
  // 43 is 32 + 8 + 2 + 1: WWAN 3, WWAN 2, WWAN 1 and wake-up 1 on, WWAN 4 off. It must be set
  // before the refresh, since the selectors take their items from that first read.
  line.Command("set wwan 43");
  RefreshSteps(kFields);
  ASSERT_EQ(Text(CDialogConfigTab1::kWwanWakeup1), "Enable");
  // WWAN 4 is left out of the list, as its bit is clear in 43 and its selector has no reason to
  // show "Enable".
  for (int selector : {CDialogConfigTab1::kWwan1Selector, CDialogConfigTab1::kWwanWakeup1Selector,
                       CDialogConfigTab1::kWwan2Selector, CDialogConfigTab1::kWwan3Selector}) {
    EXPECT_EQ(page->SelectedIndex(selector), 1) << selector;
  }
  Select(CDialogConfigTab1::kWwan2Selector, 0);

  Click(CDialogConfigTab1::kWwanSet);

  EXPECT_EQ(status.text, "Set WWAN Control Success.");
  // Only the 8 of WWAN 2 is gone: 43 - 8 = 35. A wake-up selector that did not start from the
  // controller's value would have cost the 1 as well, giving 34.
  EXPECT_EQ(line.Command("get wwan"), "35");
  EXPECT_EQ(Text(CDialogConfigTab1::kWwanWakeup1), "Enable");
}

// The controller is first moved away from its defaults, so a text that returns to "Enable" or
// "PCIE" proves a reread. Selectors and fields may differ afterwards: WWAN 1 reads "Enable" while
// item 0, "Disable", is still chosen, and SIM 1 reads "SIM Card 1" with item 1 chosen.
TEST(Config1LoadDefaultTest, RereadsEveryValueAndKeepsTheSelections) {
  RunLoadDefaultCase({0,
                      {"set wwan 0", "set wifi 0", "set bt 0", "set sim0 0", "set pcie-mode 0"},
                      {{C::kWwan1, "Disable"},
                       {C::kWwan4, "Disable"},
                       {C::kWiFi, "Disable"},
                       {C::kSim1, "SIM Card 2"},
                       {C::kSlotCn3, "SATA"}},
                      {{C::kWwan1Selector, 0}, {C::kSim1Selector, 1}},
                      {{C::kWwan1, "Enable"},
                       {C::kWwan4, "Enable"},
                       {C::kWiFi, "Enable"},
                       {C::kSim1, "SIM Card 1"},
                       {C::kSlotCn3, "PCIE"}}},
                     [](CConfigPage& page) {
                       // Mode 0 had hidden the rows of both slots, so the default modes must bring
                       // them back. Two controls stand for each slot: WiFi and Bluetooth for CN3,
                       // WWAN 4 and its SIM for CN4.
                       for (int id : {C::kWiFi, C::kBluetoothSet, C::kWwan4, C::kSim4Set})
                         EXPECT_TRUE(Shown(page, id)) << id;
                     });
}

}  // namespace
}  // namespace kavrel::test
