// SPDX-License-Identifier: MIT
// The "Config 1" page against the simulator: the BIOS version, the twelve
// reads of its refresh, its buttons, the rows that follow the slot modes,
// the polling of ignition, voltage and frequency, and "Load Default".
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <unistd.h>

#include <fstream>

#include "config_page_fixture.h"
#include "dialogconfigtab1.h"

namespace {

// Slot modes the test reports in place of the library's decoding, when set.
std::optional<std::vector<int>> g_slotModes;

}  // namespace

// C linkage gives this definition the library function's own name, so calls bound to that name in
// the test program arrive here. The pair in g_slotModes is in parameter order, CN3 first: with {2,
// 1} the page shows "Undefined" for CN3 and "PCIE" for CN4.
extern "C" int GetPCIE_SATA_Mode(int* nPCIE5_CN3, int* nPCIE4_CN4) {
  return kavrel::test::ReplaceDecoded("GetPCIE_SATA_Mode", g_slotModes, nPCIE5_CN3, nPCIE4_CN4);
}

namespace kavrel::test {
namespace {

using C = CDialogConfigTab1;

// Every field the controller's values fill (1001 holds the BIOS version).
const std::vector<int> kFields = {C::kMcuVersion,  C::kIgnition, C::kInputVoltage, C::kInputFrequency, C::kWwan1,
                                  C::kWwanWakeup1, C::kWwan2,    C::kWwan3,        C::kWwan4,          C::kWiFi,
                                  C::kBluetooth,   C::kSim1,     C::kSim2,         C::kSim3,           C::kSim4,
                                  C::kSlotCn3,     C::kSlotCn4};

// The selectors and the item each has at the start.
const std::map<int, int> kStartItems = {
    {C::kWwan1Selector, 1},  {C::kWwanWakeup1Selector, 0}, {C::kWwan2Selector, 1},     {C::kWwan3Selector, 1},
    {C::kWwan4Selector, 1},  {C::kWiFiSelector, 1},        {C::kBluetoothSelector, 1}, {C::kSim1Selector, 0},
    {C::kSim2Selector, 0},   {C::kSim3Selector, 0},        {C::kSim4Selector, 0},      {C::kSlotCn3Selector, 1},
    {C::kSlotCn4Selector, 1}};

// Controls of the rows that slot CN3 (WiFi, Bluetooth) and slot CN4 (both
// "WWAN 4" rows) show in PCIE mode and hide in SATA mode.
const std::vector<int> kCn3Rows = {C::kWiFi,      C::kWiFiSelector,      C::kWiFiLabel,    C::kWiFiSet,
                                   C::kBluetooth, C::kBluetoothSelector, C::kBluetoothSet, 1050};
// The "Set" button of the WWAN group is not in this list: it also serves WWAN 1 to 3 and stays
// usable while the WWAN 4 row is hidden. kSim4Set belongs to this row alone and goes with it.
const std::vector<int> kCn4Rows = {C::kWwan4,        C::kWwan4Selector, C::kWwan4Label, C::kSim4,
                                   C::kSim4Selector, C::kSim4Set,       C::kSim4Label};

// It must stay the second text in WriteBiosTable, because the table refers to it by position,
// counted from 1.
constexpr const char* kBiosVersion = "1.07.B2";

// A firmware table holding one BIOS Information structure (SMBIOS 2.0 layout)
// whose version is string number versionNumber (2: kBiosVersion; 0: none),
// and the end of the table. The file is this process's own: test programs
// run side by side.
std::string WriteBiosTable(char versionNumber = 0x02) {
  // The path depends on the process alone, so a second call within a test overwrites the table of
  // the first, and a single unlink removes it.
  const std::string path = ::testing::TempDir() + "config_tab1_bios." + std::to_string(getpid()) + ".bin";
  // The second byte is the structure's length, 0x12 = 18: these ten bytes and the eight zeros
  // appended next. A byte added or dropped here must be matched there. The braces build the string
  // from single characters, since a plain literal would end at its first zero byte.
  std::string table = {0x00, 0x12, 0x00, 0x00, 0x01, versionNumber, 0x00, 0x00, 0x03, 0x0F};
  table += std::string(8, '\0');
  // Each text carries its own terminator, and its place in this list is its string number, so
  // reordering the texts changes what versionNumber selects.
  for (const std::string text : {"Firmware Works", kBiosVersion, "03/14/2024"}) table += text + '\0';
  // A second zero directly after the last text's terminator closes the structure's string set;
  // without it a reader would take the next structure's bytes for more text.
  table += '\0';
  table += std::string{0x7F, 0x04, 0x00, 0x00, 0x00, 0x00};
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before the caller gets its path.
  std::ofstream(path, std::ios::binary) << table;
  return path;
}

// Gives each test a page whose BIOS version comes from a table file the test wrote, and whose
// other values come from the simulator. The table's path travels through the environment, and
// g_slotModes is a global, so both have to be put back after each test.
class Config1Test : public PageTest<CDialogConfigTab1> {
 protected:
  // The page shows the BIOS version before any refresh, so the variable has to be in place before
  // the base class sets up the page.
  void SetUp() override {
    setenv("KAVREL_SMBIOS_TABLE", WriteBiosTable().c_str(), 1);
    PageTest::SetUp();
  }
  // The path is taken from the environment again, so the file must be unlinked before the variable
  // is unset. Resetting g_slotModes keeps one case's replaced modes from reaching the next test's
  // reads.
  void TearDown() override {
    PageTest::TearDown();
    if (const char* table = getenv("KAVREL_SMBIOS_TABLE")) unlink(table);
    unsetenv("KAVREL_SMBIOS_TABLE");
    g_slotModes.reset();
  }

  // isHidden() tells whether the control itself was hidden; isVisible() would also be false while
  // the page's window is not shown, which is the state most of these tests run in.
  void ExpectRowsShown(const std::vector<int>& controls, bool shown) {
    for (int id : controls) EXPECT_EQ(!Control(*page, id)->isHidden(), shown) << id;
  }
  // For a second refresh within one test: the page is rearmed before the steps run again, while a
  // test's first refresh calls RefreshSteps alone.
  void RefreshAgain() {
    page->Rearm();
    RefreshSteps(kFields);
  }
};

// The version is checked before any refresh, which shows that building the page reads it. The end
// of the test takes the table away and refreshes: a page that read it again would turn to
// "unknown".
TEST_F(Config1Test, BuildsItsControlsAndReadsTheBiosVersionOnce) {
  EXPECT_EQ(Text(C::kBiosVersion), QString::fromLatin1(kBiosVersion));
  const std::map<int, const char*> texts = {{C::kWwan4Label, "WWAN 4 (CN4) :"},
                                            {C::kSim4Label, "WWAN 4 :"},
                                            {C::kWiFiLabel, "WiFi (CN3) :"},
                                            {1050, "BT (CN3) :"},
                                            {C::kWwanSet, "Set"},
                                            {C::kSlotSet, "Set"}};
  for (const auto& [id, text] : texts) EXPECT_EQ(Text(id), QString::fromLatin1(text)) << id;
  // Every selector shows a read value: no choice before the first read.
  for (const auto& [selector, item] : kStartItems) EXPECT_EQ(page->SelectedIndex(selector), -1) << selector;
  // The order of the items matters beyond this test, which selects by index elsewhere: 0 is
  // "Disable", "SIM Card 1" or "SATA", and 1 is "Enable", "SIM Card 2" or "PCIE".
  const std::map<int, QStringList> items = {{C::kWwan1Selector, {"Disable", "Enable"}},
                                            {C::kSim1Selector, {"SIM Card 1", "SIM Card 2"}},
                                            {C::kSlotCn4Selector, {"SATA", "PCIE"}}};
  for (const auto& [selector, expected] : items) EXPECT_EQ(Items(selector), expected) << selector;
  for (int id : {C::kBiosVersion, C::kMcuVersion, C::kSlotCn3})
    EXPECT_TRUE(ControlAs<QLineEdit>(*page, id)->isReadOnly()) << id;

  setenv("KAVREL_SMBIOS_TABLE", "/nonexistent/kavrel-table", 1);
  RefreshSteps(kFields);
  EXPECT_EQ(Text(C::kBiosVersion), QString::fromLatin1(kBiosVersion));
}

TEST_F(Config1Test, WithoutFirmwareTableTheBiosVersionIsUnknown) {
  // The fixture's page has already read its version, so the changed path can only show in a second
  // page built after this line.
  setenv("KAVREL_SMBIOS_TABLE", "/nonexistent/kavrel-table", 1);
  CDialogConfigTab1 other(ui::PageContext{fakes.services, &status});
  EXPECT_EQ(TextOf(other, C::kBiosVersion), QStringLiteral("unknown"));
}

// Wine builds such a table where the host withholds its own.
TEST_F(Config1Test, ATableThatNamesNoVersionShowsItUnknown) {
  // Writes over the table from SetUp at the same path. String number 0 means that no string is
  // given, so the vendor and date texts are still present but the version has none to point to.
  setenv("KAVREL_SMBIOS_TABLE", WriteBiosTable(0x00).c_str(), 1);
  CDialogConfigTab1 other(ui::PageContext{fakes.services, &status});
  EXPECT_EQ(TextOf(other, C::kBiosVersion), QStringLiteral("unknown"));
}

class Config1RefreshTest : public Config1Test, public ::testing::WithParamInterface<RefreshCase> {};

// Twelve reads fill seventeen fields, because the WWAN read fills five at once and the slot read
// fills two. The plan lists the fields step by step, in the order of the reads, and then the texts
// for the simulator's default values.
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
  std::map<int, int> otherItems;
  // Each selector has two items, so 1 - item is the other one: WiFi goes from 1 to 0, SIM 1 from 0
  // to 1. The refresh is thus run against choices that differ from the start items.
  for (const auto& [selector, item] : kStartItems) otherItems[selector] = 1 - item;

  RunRefreshCase(GetParam(), plan, otherItems);
}

// A case gives the simulator commands and then the texts that differ from the plan. Voltage is in
// tenths, so 245 reads "24.5 V" and 90 reads "9.0 V". In wwan, 1 is wake-up 1, 2 is WWAN 1, 8 is
// WWAN 2, 32 is WWAN 3 and 128 is WWAN 4, so 137 = 128 + 8 + 1 leaves WWAN 1 and 3 disabled. The
// simulator counts SIMs from 0: "sim1 0" puts "SIM Card 2" in the field of SIM 2.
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

// The reads fail from the very first one, so no slot mode was ever defined and the rows keep the
// shown state they are built with. The BIOS version survives because it comes from the firmware
// table.
TEST_F(Config1Test, WithoutControllerEveryControllerFieldShowsQuestionMarkAndRowsStay) {
  Disconnect();

  RefreshSteps(kFields);

  // The frequency field keeps its unit beside the question mark; the voltage field does not.
  for (int field : kFields) EXPECT_EQ(Text(field), field == C::kInputFrequency ? "? Hz" : "?") << field;
  EXPECT_EQ(Text(C::kBiosVersion), QString::fromLatin1(kBiosVersion));
  ExpectRowsShown(kCn3Rows, true);
  ExpectRowsShown(kCn4Rows, true);
}

// A first read of the slot modes, then a second one by another way; the
// texts and the rows after the second.
struct SlotCase {
  const char* name;
  int before;  // pcie-mode of the first read (bit 0 CN3, bit 1 CN4)
  // Read sets the mode in the simulator and refreshes, Button chooses the items and clicks "Set",
  // and Fails disconnects before refreshing, in which case the value of after is not used.
  enum class Then { Read, Button, Fails } then;
  int after;                                // pcie-mode of the second read, or the items chosen for the button
  std::optional<std::vector<int>> decoded;  // in place of the second read's decoding
  const char* cn3Text;
  const char* cn4Text;
  // Whether the rows are shown can differ from what the text suggests: in "one_undefined" CN3
  // reads "Undefined" and its rows stay hidden only because the first read had said SATA.
  bool cn3Shown;
  bool cn4Shown;
};
// GoogleTest finds this overload through the argument's namespace and prints the case's name;
// otherwise a failure would list the raw bytes of the struct.
void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

class SlotRowsTest : public Config1Test, public ::testing::WithParamInterface<SlotCase> {};

// The first read gives the rows a known state, and the second either changes it or must leave it
// alone. Both rows are checked after each, so a case cannot pass on the state it was meant to
// start from.
TEST_P(SlotRowsTest, RowsFollowTheLastDefinedSlotMode) {
  const SlotCase& c = GetParam();
  line.Command("set pcie-mode " + std::to_string(c.before));
  RefreshSteps(kFields);
  // Bit 0 stands for CN3 and bit 1 for CN4, set meaning PCIE: a first mode of 1 shows the WiFi and
  // Bluetooth rows and hides those of WWAN 4.
  ExpectRowsShown(kCn3Rows, (c.before & 1) != 0);
  ExpectRowsShown(kCn4Rows, (c.before & 2) != 0);
  // Set only after the first refresh, whose modes have to be decoded normally to establish the
  // rows. With std::nullopt the second read is decoded normally too.
  g_slotModes = c.decoded;

  switch (c.then) {
    case SlotCase::Then::Read:
      // In the cases with two undefined modes the controller is given the opposite of the first
      // mode, such as 0 and then 3. A page that followed the controller's real mode, not the
      // reported one, would flip its rows and fail.
      line.Command("set pcie-mode " + std::to_string(c.after));
      RefreshAgain();
      break;
    case SlotCase::Then::Button:
      // The two bits of after become item indexes: 1 selects item 1, "PCIE", for CN3 and (1 >> 1)
      // & 1 = 0, "SATA", for CN4.
      Select(C::kSlotCn3Selector, c.after & 1);
      Select(C::kSlotCn4Selector, (c.after >> 1) & 1);
      Click(C::kSlotSet);
      EXPECT_EQ(status.text, QStringLiteral("Set PCIE SATA Mode Success."));
      // Asks the simulator itself, so the check does not depend on the page's own reread. No
      // refresh follows in this branch, because the button rereads the modes after a successful
      // set.
      EXPECT_EQ(line.Command("get pcie-mode"), std::to_string(c.after));
      break;
    case SlotCase::Then::Fails:
      // The failed read puts "?" in both fields but says nothing about the modes, so the rows must
      // stay as the first read left them.
      Disconnect();
      RefreshAgain();
      break;
  }

  EXPECT_EQ(Text(C::kSlotCn3), QString::fromLatin1(c.cn3Text));
  EXPECT_EQ(Text(C::kSlotCn4), QString::fromLatin1(c.cn4Text));
  ExpectRowsShown(kCn3Rows, c.cn3Shown);
  ExpectRowsShown(kCn4Rows, c.cn4Shown);
}

// Together the cases cover both slots changing in either direction, by refresh and by button, and
// the three ways a read can leave rows alone: both modes undefined, one undefined, and no answer.
// "failed_read_keeps_rows" starts from mode 1, so one row set is shown and the other hidden, and a
// page that reset both the same way would be caught.
INSTANTIATE_TEST_SUITE_P(
    Modes, SlotRowsTest,
    ::testing::Values(
        SlotCase{"cn3_sata", 3, SlotCase::Then::Read, 2, std::nullopt, "SATA", "PCIE", false, true},
        SlotCase{"cn4_sata", 3, SlotCase::Then::Read, 1, std::nullopt, "PCIE", "SATA", true, false},
        SlotCase{"both_sata", 3, SlotCase::Then::Read, 0, std::nullopt, "SATA", "SATA", false, false},
        SlotCase{"both_back_to_pcie", 0, SlotCase::Then::Read, 3, std::nullopt, "PCIE", "PCIE", true, true},
        SlotCase{"button_shows_again", 0, SlotCase::Then::Button, 3, std::nullopt, "PCIE", "PCIE", true, true},
        SlotCase{"button_hides", 3, SlotCase::Then::Button, 1, std::nullopt, "PCIE", "SATA", true, false},
        SlotCase{"undefined_keeps_hidden", 0, SlotCase::Then::Read, 3, std::vector<int>{2, -1}, "Undefined",
                 "Undefined", false, false},
        SlotCase{"undefined_keeps_shown", 3, SlotCase::Then::Read, 0, std::vector<int>{-1, 2}, "Undefined", "Undefined",
                 true, true},
        SlotCase{"one_undefined", 0, SlotCase::Then::Read, 3, std::vector<int>{2, 1}, "Undefined", "PCIE", false, true},
        SlotCase{"failed_read_keeps_rows", 1, SlotCase::Then::Fails, 0, std::nullopt, "?", "?", true, false}),
    CaseName());

// "Set" sends the five WWAN settings as one value, so the hidden selector still has to contribute
// its choice. With everything enabled the value is 171; switching WWAN 4 off takes away 128 and
// leaves 43. The field is reread as well, though its row is hidden.
TEST_F(Config1Test, HiddenWwan4SelectorIsStillSentByTheWwanButton) {
  line.Command("set pcie-mode 1");
  RefreshSteps(kFields);
  ASSERT_TRUE(Control(*page, C::kWwan4Selector)->isHidden());
  Select(C::kWwan4Selector, 0);

  Click(C::kWwanSet);

  EXPECT_EQ(status.text, QStringLiteral("Set WWAN Control Success."));
  EXPECT_EQ(Text(C::kWwan4), QStringLiteral("Disable"));
  // WWAN 4 off; the other four as the controller reported them.
  EXPECT_EQ(line.Command("get wwan"), "43");
}

class Config1ButtonTest : public Config1Test, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(Config1ButtonTest, SendsTheSelectionsReportsAndRereadsTheItem) { RunButtonCase(GetParam(), kFields); }

// The four SIM buttons report the same text, so the cases tell them apart by the field that
// changes and by the simulator's sim0 to sim3.
constexpr const char* kSimSuccess = "Set SIM Card Select Success.";

// A case holds the selections, the simulator commands, the button, the status text, the number of
// requests, the texts afterwards and the simulator's values. Two requests are the set and the
// reread, one is a refused set with no reread, and none means that nothing was sent. WWAN 33 is 32
// + 1, WWAN 3 and wake-up 1. WiFi reads 8 when disabled and 9 when enabled, and a SIM value of 0
// is "SIM Card 2".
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
        ButtonCase{"wifi_no_selection",
                   {{C::kWiFiSelector, -1}},
                   {},
                   C::kWiFiSet,
                   "unchanged",
                   0,
                   {},
                   {{"wifi", "9"}}},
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

// Each tick of the poll timer reads one item and moves on to the next, so ignition comes round
// again on the fourth tick.
TEST_F(Config1Test, PollsIgnitionVoltageAndFrequencyInTurnWhileVisible) {
  RefreshSteps(kFields);
  ASSERT_EQ(Timers().Period(CConfigPage::kPollTimer), CDialogConfigTab1::kPollMs);
  // Changed after the refresh, so the new texts can only come from a poll.
  Commands({"set ignition 0", "set supply-voltage 245", "set input-frequency 60"});
  Widget(*page).show();

  // Three items but four entries: the last one shows that the rotation starts over after the
  // frequency.
  const std::vector<std::map<int, const char*>> rotation = {{{C::kIgnition, "OFF"}},
                                                            {{C::kInputVoltage, "24.5 V"}},
                                                            {{C::kInputFrequency, "60 Hz"}},
                                                            {{C::kIgnition, "OFF"}}};
  for (const auto& written : rotation) {
    // Marks the fields anew before each tick. Without this, the second "OFF" for ignition could
    // not be told from the one left by the first tick.
    MarkUnwritten(kFields);
    const size_t requests = line.Requests();
    ASSERT_TRUE(Timers().Fire(CConfigPage::kPollTimer));
    EXPECT_EQ(line.Requests(), requests + 1);
    ExpectFields(kFields, written);
    EXPECT_EQ(Timers().Period(CConfigPage::kPollTimer), CDialogConfigTab1::kPollMs);
  }

  // While the page is hidden the timer keeps its period but a tick sends nothing, so no restart is
  // needed when the page is shown again.
  Widget(*page).hide();
  const size_t requests = line.Requests();
  ASSERT_TRUE(Timers().Fire(CConfigPage::kPollTimer));
  EXPECT_EQ(line.Requests(), requests);
  EXPECT_EQ(Timers().Period(CConfigPage::kPollTimer), CDialogConfigTab1::kPollMs);
}

// The page is shown from the start, so being hidden cannot be the reason for the missing polls: it
// is the refresh sequence that holds them back, and polls do not mix with its reads.
TEST_F(Config1Test, PollsOnlyAfterTheRefreshSequence) {
  Widget(*page).show();
  StartRefresh();
  // Eleven of the twelve steps; the poll timer must start with the last one, fired after the loop.
  for (int step = 0; step < 11; ++step) {
    ASSERT_TRUE(Timers().Fire(CConfigPage::kRefreshTimer));
    EXPECT_FALSE(Timers().Running(CConfigPage::kPollTimer)) << step;
  }
  ASSERT_TRUE(Timers().Fire(CConfigPage::kRefreshTimer));
  EXPECT_TRUE(Timers().Running(CConfigPage::kPollTimer));
}

// A poll without an answer marks its field, pauses polling and changes the timer's period to
// kProbeMs. Each later tick is a probe of one request, and the first that is answered restores the
// normal period.
TEST_F(Config1Test, FailedPollPausesPollingAndAProbeResumesIt) {
  RefreshSteps(kFields);
  Widget(*page).show();
  line.Command("fault silent always");

  // Counted once, after the fault is set, and used for both ticks: + 1 for the failed poll and + 2
  // after the probe, which shows that a paused page sends one request per tick and no retries.
  size_t requests = line.Requests();
  ASSERT_TRUE(Timers().Fire(CConfigPage::kPollTimer));
  EXPECT_EQ(line.Requests(), requests + 1);
  EXPECT_EQ(Text(C::kIgnition), QStringLiteral("?"));
  EXPECT_TRUE(page->PollingPaused());
  EXPECT_EQ(Timers().Period(CConfigPage::kPollTimer), CConfigPage::kProbeMs);

  ASSERT_TRUE(Timers().Fire(CConfigPage::kPollTimer));
  EXPECT_EQ(line.Requests(), requests + 2);
  EXPECT_TRUE(page->PollingPaused());

  line.Command("fault clear");
  ASSERT_TRUE(Timers().Fire(CConfigPage::kPollTimer));
  EXPECT_FALSE(page->PollingPaused());
  EXPECT_EQ(Text(C::kInputFrequency), QStringLiteral("50 Hz"));
  EXPECT_EQ(Timers().Period(CConfigPage::kPollTimer), CDialogConfigTab1::kPollMs);
}

// Wake-up 1 enabled in the controller: a "Set" that switches only WWAN 2 off
// leaves it enabled, because its selector started from the controller's state.
TEST_F(Config1Test, SetSendsTheControllersStateForItemsThePersonLeftAlone) {
  // 43 = 32 + 8 + 2 + 1: WWAN 3, WWAN 2, WWAN 1 and wake-up 1 are on, and WWAN 4 is off. That is
  // why the loop below expects item 1 in four selectors and leaves WWAN 4 out.
  line.Command("set wwan 43");
  RefreshSteps(kFields);
  ASSERT_EQ(Text(CDialogConfigTab1::kWwanWakeup1), QStringLiteral("Enable"));
  for (int selector : {CDialogConfigTab1::kWwan1Selector, CDialogConfigTab1::kWwanWakeup1Selector,
                       CDialogConfigTab1::kWwan2Selector, CDialogConfigTab1::kWwan3Selector}) {
    EXPECT_EQ(page->SelectedIndex(selector), 1) << selector;
  }
  Select(CDialogConfigTab1::kWwan2Selector, 0);

  Click(CDialogConfigTab1::kWwanSet);

  EXPECT_EQ(status.text, QStringLiteral("Set WWAN Control Success."));
  // Only the 8 of WWAN 2 is gone: 43 - 8 = 35. Had the wake-up selector started at "Disable"
  // whatever the controller said, its 1 would be lost too and the value would be 34.
  EXPECT_EQ(line.Command("get wwan"), "35");
  EXPECT_EQ(Text(CDialogConfigTab1::kWwanWakeup1), QStringLiteral("Enable"));
}

// Runs without the Config1Test fixture. The simulator starts with values switched off, whose texts
// come first; then two selectors are set, and the last list holds the texts after "Load Default".
// "WWAN 4" is expected to read "Disable" even though pcie-mode 0 hides its row, since hidden
// fields are filled too.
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
                       // Two controls from each slot's rows. They were hidden by pcie-mode 0 and
                       // must be back once the reread reports PCIE for both slots.
                       for (int id : {C::kWiFi, C::kBluetoothSet, C::kWwan4, C::kSim4Set})
                         EXPECT_FALSE(Control(page, id)->isHidden()) << id;
                     });
}

}  // namespace
}  // namespace kavrel::test
