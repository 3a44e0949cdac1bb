// The "Config 2" page against the simulator: the seven reads of its refresh,
// its buttons (the GPI "Get", the watchdog's two buttons, the time-out's
// offset), its texts, and "Load Default".
#include <gtest/gtest.h>

#include <QComboBox>

#include "config_page_fixture.h"
#include "dialogconfigtab2.h"

namespace {

// GPO levels the test reports in place of the library's decoding, when set.
std::optional<std::vector<int>> g_gpoLevels;

}  // namespace

// Bears the library's name with C linkage, so calls to GetMDOStatus bound at run time can land
// here. A program can hold one definition of this name, so this file can't be linked with another
// that defines it.
extern "C" int GetMDOStatus(int* nMDO1, int* nMDO2, int* nMDO3, int* nMDO4) {
  return kavrel::test::ReplaceDecoded("GetMDOStatus", g_gpoLevels, nMDO1, nMDO2, nMDO3, nMDO4);
}

namespace kavrel::test {
namespace {

// In reading order: laid end to end, the seven groups of the refresh plan below give this same
// list, so a new field goes into both.
const std::vector<int> kFields = {1001, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1020,
                                  1022, 1024, 1026, 1011, 1012, 1018, 1028, 1029};

// The selectors and the item each has at the start.
const std::map<int, int> kStartItems = {{1013, 1}, {1014, 1}, {1015, 1}, {1016, 1}, {1023, 0}, {1025, 0}, {1027, 0},
                                        {1032, 0}, {1017, 0}, {1019, 1}, {1021, 0}, {1033, 0}, {1034, 1}};

class Config2Test : public PageTest<CDialogConfigTab2> {
 protected:
  void TearDown() override {
    // The levels sit in a global that outlasts the fixture; left set, they would replace the
    // decoding in later tests of this program.
    PageTest::TearDown();
    g_gpoLevels.reset();
  }
};

TEST_F(Config2Test, BuildsItsSelectorsAndButtons) {
  for (const auto& [selector, item] : kStartItems) EXPECT_EQ(page->SelectedIndex(selector), item) << selector;
  auto* timeouts = page->ControlAs<QComboBox>(1033);
  // Item i stands for i + 3 seconds: item 0 is 3, item 57 is 60 and item 252, the last, is 255.
  // The count is asserted first, so a short list ends the test before items are looked up.
  ASSERT_EQ(timeouts->count(), 253);
  for (int index : {0, 57, 252}) EXPECT_EQ(timeouts->itemText(index), QString::number(index + 3)) << index;
  const std::map<int, QStringList> items = {
      {1013, {"Low", "High"}}, {1023, {"LED OFF", "LED ON"}}, {1034, {"Disable", "Enable"}}};
  for (const auto& [selector, expected] : items) EXPECT_EQ(Items(selector), expected) << selector;
  const std::map<int, const char*> captions = {
      {1002, "Set"}, {1003, "Get"}, {1038, "Set WDT"}, {1040, "Set WDT timeout"}, {1039, "Set"}, {1041, "Set"}};
  for (const auto& [button, caption] : captions) EXPECT_EQ(Text(button), QString::fromLatin1(caption)) << button;
}

class Config2RefreshTest : public Config2Test, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(Config2RefreshTest, SevenReadsInOrderFillEveryFieldAndLeaveTheSelectors) {
  // Positional members: the fields, the groups that one read fills together, then the texts with
  // nothing set. The time-out 1028 shares a read with the enable 1018.
  const RefreshPlan plan = {
      kFields,
      {{1001, 1004, 1005, 1006}, {1007, 1008, 1009, 1010}, {1020, 1022, 1024, 1026}, {1011}, {1012}, {1018, 1028},
       {1029}},
      {{1001, "Low"},     {1004, "Low"},     {1005, "Low"},     {1006, "Low"},     {1007, "Low"},
       {1008, "Low"},     {1009, "Low"},     {1010, "Low"},     {1020, "LED OFF"}, {1022, "LED OFF"},
       {1024, "LED OFF"}, {1026, "LED OFF"}, {1011, "Disable"}, {1012, "Disable"}, {1018, "Disable"},
       {1028, "60 Sec"},  {1029, "Enable"}}};
  std::map<int, int> otherItems;
  // 1 - item swaps 0 and 1, so every selector is given an item other than its first one. This
  // works while the starting items are 0 or 1.
  for (const auto& [selector, item] : kStartItems) otherItems[selector] = 1 - item;

  RunRefreshCase(GetParam(), plan, otherItems);
}

// Levels packed in one number are read from the lowest bit up: mdo 5 is binary 0101, so 1001 and
// 1005 turn High; mdi 10 is 1010, for 1008 and 1010; led 6 is 0110, for 1022 and 1024. A case
// lists just the texts that differ from the plan's. The time-out has no table of texts, so 3 reads
// "3 Sec" and not Undefined.
INSTANTIATE_TEST_SUITE_P(
    Values, Config2RefreshTest,
    ::testing::Values(
        RefreshCase{"defaults", {}, {}},
        RefreshCase{"changed",
                    {"set mdo 5", "set mdi 10", "set led 6", "set wake-on-lan 1", "set ext12v 1", "set watchdog 128",
                     "set watchdog-timeout 200", "set gps 0"},
                    {{1001, "High"}, {1005, "High"}, {1008, "High"}, {1010, "High"}, {1022, "LED ON"},
                     {1024, "LED ON"}, {1011, "Enable"}, {1012, "Enable"}, {1018, "Enable"}, {1028, "200 Sec"},
                     {1029, "Disable"}}},
        RefreshCase{"outside_tables",
                    {"set wake-on-lan 2", "set ext12v 255", "set gps 3", "set watchdog-timeout 3"},
                    {{1011, "Undefined"}, {1012, "Undefined"}, {1028, "3 Sec"}, {1029, "Undefined"}}}),
    CaseName());

TEST_F(Config2Test, GpoLevelsOutsideTheTableShowUndefined) {
  // 1 and 0 have a text; 3 and -1 have none, so the second and fourth fields fall back to
  // Undefined. The levels must be in place before the refresh reads them.
  g_gpoLevels = std::vector<int>{1, 3, 0, -1};

  RefreshSteps(kFields);

  const std::map<int, const char*> gpo = {{1001, "High"}, {1004, "Undefined"}, {1005, "Low"}, {1006, "Undefined"}};
  for (const auto& [field, text] : gpo) EXPECT_EQ(Text(field), QString::fromLatin1(text)) << field;
}

TEST_F(Config2Test, WithoutControllerEveryFieldShowsQuestionMark) {
  Disconnect();

  RefreshSteps(kFields);

  for (int field : kFields) EXPECT_EQ(Text(field), QStringLiteral("?")) << field;
}

class Config2ButtonTest : public Config2Test, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(Config2ButtonTest, SendsTheSelectionsReportsAndRereadsTheItem) { RunButtonCase(GetParam(), kFields); }

constexpr const char* kRefused = "fault status 0";

// The number after the message fits the traffic of a click: 2 for a set and its re-read, 1 for a
// refused set or a Get, 0 for time-out item -1, where nothing is sent and 60 stays. Selections
// become bits: GPO items 0, 1, 0, 1 give mdo 2 + 8 = 10. The 12V cases choose nothing, as 1019
// starts at item 1.
INSTANTIATE_TEST_SUITE_P(
    Buttons, Config2ButtonTest,
    ::testing::Values(
        ButtonCase{"gpo", {{1013, 0}, {1014, 1}, {1015, 0}, {1016, 1}}, {}, 1002, "Set MDO Success.", 2,
                   {{1001, "Low"}, {1004, "High"}, {1005, "Low"}, {1006, "High"}}, {{"mdo", "10"}}},
        ButtonCase{"gpo_refused", {}, {kRefused}, 1002, "Set MDO Failed!!!", 1, {}, {}},
        ButtonCase{"gpi_get", {}, {"set mdi 9"}, 1003, "unchanged", 1,
                   {{1007, "High"}, {1008, "Low"}, {1009, "Low"}, {1010, "High"}}, {}},
        ButtonCase{"wake_on_lan", {{1017, 1}}, {}, 1036, "Set Wake On Lan Success.", 2, {{1011, "Enable"}},
                   {{"wake-on-lan", "1"}}},
        ButtonCase{"wake_on_lan_refused", {{1017, 1}}, {kRefused}, 1036, "Set Wake On Lan Failed!!!", 1, {}, {}},
        ButtonCase{"external_12v", {}, {}, 1037, "Set External 12V Control Success.", 2, {{1012, "Enable"}},
                   {{"ext12v", "1"}}},
        ButtonCase{"external_12v_refused", {}, {kRefused}, 1037, "Set External1 2V Control Failed!!!", 1, {}, {}},
        ButtonCase{"watchdog_enable", {{1021, 1}}, {}, 1038, "Set Watchdog Control Success.", 2,
                   {{1018, "Enable"}, {1028, "60 Sec"}}, {{"watchdog", "128"}, {"watchdog-timeout", "60"}}},
        ButtonCase{"watchdog_enable_refused", {{1021, 1}}, {kRefused}, 1038, "Set Watchdog Control Failed!!!", 1,
                   {}, {}},
        ButtonCase{"leds", {{1025, 1}, {1032, 1}}, {}, 1039, "Set Program LED Control Success.", 2,
                   {{1020, "LED OFF"}, {1022, "LED ON"}, {1024, "LED OFF"}, {1026, "LED ON"}}, {{"led", "10"}}},
        ButtonCase{"leds_refused", {{1025, 1}}, {kRefused}, 1039, "Set Program LED Control Failed!!!", 1, {}, {}},
        // The enable chosen beside it is not sent by the time-out's button.
        ButtonCase{"timeout_first_item", {{1021, 1}}, {}, 1040, "Set Watchdog Timer Success.", 2,
                   {{1018, "Disable"}, {1028, "3 Sec"}}, {{"watchdog-timeout", "3"}, {"watchdog", "0"}}},
        ButtonCase{"timeout_last_item", {{1033, 252}}, {}, 1040, "Set Watchdog Timer Success.", 2,
                   {{1018, "Disable"}, {1028, "255 Sec"}}, {{"watchdog-timeout", "255"}}},
        ButtonCase{"timeout_refused", {{1033, 57}}, {kRefused}, 1040, "Set Watchdog Timer Failed!!!", 1, {}, {}},
        ButtonCase{"timeout_no_selection", {{1033, -1}}, {}, 1040, "Set Watchdog Timer Failed!!!", 0, {},
                   {{"watchdog-timeout", "60"}}},
        ButtonCase{"gps", {{1034, 0}}, {}, 1041, "Set GPS Control Success.", 2, {{1029, "Disable"}}, {{"gps", "0"}}},
        ButtonCase{"gps_refused", {{1034, 0}}, {kRefused}, 1041, "Set GPS Control Failed!!!", 1, {}, {}}),
    CaseName());

// A plain TEST, so Config2Test's TearDown doesn't run after it. The commands move the values away
// from their defaults first, since otherwise a re-read after loading the defaults would change no
// text.
TEST(Config2LoadDefaultTest, RereadsEveryValueAndKeepsTheSelections) {
  RunLoadDefaultCase({1,
                      {"set mdo 15", "set led 15", "set wake-on-lan 1", "set watchdog-timeout 100"},
                      {{1001, "High"}, {1026, "LED ON"}, {1011, "Enable"}, {1028, "100 Sec"}},
                      {{1013, 0}, {1033, 10}},
                      {{1001, "Low"}, {1026, "LED OFF"}, {1011, "Disable"}, {1028, "60 Sec"}}});
}

}  // namespace
}  // namespace kavrel::test
