// SPDX-License-Identifier: MIT
// The PoE page against the simulated power-sourcing controller: the link
// status texts, the seven-read sequence, the polling in four phases, the
// column buttons and the port switches, with the test firing the timers.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "dialogconfigtab6.h"
#include "page_fixture.h"
#include "value_text.h"

namespace kavrel::test {
namespace {

using C = CDialogConfigTab6;

constexpr int kOutputFields[] = {C::kOutput1, C::kOutput2, C::kOutput3, C::kOutput4};
constexpr int kLinkFields[] = {C::kLink1, C::kLink2, C::kLink3, C::kLink4};
constexpr int kPowerFields[] = {C::kPower1, C::kPower2, C::kPower3, C::kPower4};
constexpr int kTotalField = C::kTotalOutput;
// The four outputs, four link states and four power states, then the total: thirteen fields.
// Written looks at no others, so a field left out here could be overwritten in a polling phase
// without a test noticing.
const std::vector<int> kFields = {C::kOutput1, C::kOutput2, C::kOutput3,    C::kOutput4, C::kLink1,
                                  C::kLink2,   C::kLink3,   C::kLink4,      C::kPower1,  C::kPower2,
                                  C::kPower3,  C::kPower4,  C::kTotalOutput};

// As sets these compare directly with what Written returns, whatever the order in which the page
// fills the fields. One set stands for the four fields of a kind that appear together.
const std::set<int> kOutputs(std::begin(kOutputFields), std::end(kOutputFields));
const std::set<int> kLinks(std::begin(kLinkFields), std::end(kLinkFields));
const std::set<int> kPowers(std::begin(kPowerFields), std::end(kPowerFields));

// The low three bits choose the text before the comma and bits 4 to 6 the text after it; bits 3
// and 7 have no effect. So 0x24 gives 4 (Good) and 2 (Class 2), and 0x8C gives 4 and 0, hence
// "Good, Unknow". A code without a text leaves its side empty but keeps the comma, as 0x57 shows.
TEST(PoeLinkStatusTest, DetectionThenClassification) {
  const std::pair<int, const char*> cases[] = {
      {0x24, "Good, Class 2"},          {0x64, "Good, Class 0"},  {0x06, "Open Circuit, Unknow"},
      {0x71, "Short, Over-Current"},    {0x00, "Unknow, Unknow"}, {0x57, ", "},
      {0x52, "Cpd too high, "},         {0x07, ", Unknow"},       {0x13, "RSIG too low, Class 1"},
      {0x35, "RSIG too high, Class 3"}, {0x44, "Good, Class 4"},  {0x8C, "Good, Unknow"},
      {0xFF, ", Over-Current"}};
  for (const auto& [status, text] : cases) EXPECT_EQ(ui::From(vocabulary::formats::kPoeLink)(status), text) << status;
}

class PoePageTest : public PageTest<CDialogConfigTab6> {
 protected:
  // Fields no longer showing kUnwritten.
  std::set<int> Written() const {
    // MarkUnwritten has to run first. A field then counts as written even when it gets the same
    // text as before, which a comparison of old and new texts would miss.
    std::set<int> written;
    for (int field : kFields) {
      if (Text(field) != kUnwritten) written.insert(field);
    }
    return written;
  }
  // Plays the whole first refresh to its end, which leaves timer 2 started for the polling.
  void RunSequence() {
    StartRefresh();
    Timers().FireUntilStopped(CConfigPage::kRefreshTimer);
  }
};

TEST_F(PoePageTest, FirstSelectionReadsSevenValuesTenMsApartThenPollsAfterASecond) {
  // 13 is binary 1101: ports 1, 3 and 4 on, port 2 off. The plug command gives port 3 a class 0
  // load of 9, so the total below is 6 + 0 + 9 + 0 = 15.
  Commands({"set poe-power 13", "poe plug 3 0 9"});
  for (int field : kFields) EXPECT_EQ(Text(field), "") << field;
  const size_t requests = line.Requests();

  // One set per read: the four power states share a read, each output has its own, the four link
  // states share one and the total comes last, which makes the seven requests.
  const std::vector<std::set<int>> steps = {kPowers,       {C::kOutput1}, {C::kOutput2}, {C::kOutput3},
                                            {C::kOutput4}, kLinks,        {kTotalField}};
  EXPECT_EQ(RefreshSteps(kFields), steps);

  EXPECT_EQ(line.Requests(), requests + 7);
  // Pairs of timer and milliseconds. Timer 1 is started anew for each of the seven reads, the
  // first time with no delay; the eighth start is timer 2, the polling.
  const std::vector<std::pair<int, int>> starts = {{1, 0},  {1, 10}, {1, 10}, {1, 10},
                                                   {1, 10}, {1, 10}, {1, 10}, {2, 1000}};
  EXPECT_EQ(Timers().Starts(), starts);
  ExpectFields(kFields, {{C::kPower1, "Power on"},
                         {C::kPower2, "Power off"},
                         {C::kPower3, "Power on"},
                         {C::kPower4, "Power on"},
                         {C::kOutput1, "6"},
                         {C::kOutput2, "0"},
                         {C::kOutput3, "9"},
                         {C::kOutput4, "0"},
                         {C::kLink1, "Good, Class 2"},
                         {C::kLink2, "Unknow, Unknow"},
                         {C::kLink3, "Good, Class 0"},
                         {C::kLink4, "Open Circuit, Unknow"},
                         {kTotalField, "15"}});
  EXPECT_EQ(status.text, "unchanged");

  // Selecting the page again neither starts a timer nor sends a request: the sequence belongs to
  // the first selection.
  StartRefresh();
  EXPECT_EQ(Timers().Starts().size(), starts.size());
  EXPECT_EQ(line.Requests(), requests + 7);
}

TEST_F(PoePageTest, PollingRunsOnePhasePerTickWhileVisibleAndResumesInPhase) {
  RunSequence();
  struct Tick {
    bool visible;
    size_t requests;
    std::set<int> written;
  };
  // The phases go round as total, powers, outputs, links. A hidden tick sends nothing and does not
  // advance the phase: after the powers come two hidden ticks, and the next visible one still
  // reads the outputs. Those cost four requests, one for each port.
  const Tick ticks[] = {
      {true, 1, {kTotalField}}, {true, 1, kPowers},       {false, 0, {}}, {false, 0, {}},     {true, 4, kOutputs},
      {true, 1, kLinks},        {true, 1, {kTotalField}}, {false, 0, {}}, {true, 1, kPowers},
  };
  for (const Tick& tick : ticks) {
    ShowPage(*page, tick.visible);
    MarkUnwritten(kFields);
    const size_t requests = line.Requests();

    ASSERT_TRUE(Timers().Fire(2));

    // The first tick replaces the starting period of 1000 ms with 250, and hidden ticks keep it.
    EXPECT_EQ(Timers().Period(2), 250);
    EXPECT_EQ(line.Requests(), requests + tick.requests);
    EXPECT_EQ(Written(), tick.written);
  }
}

class ButtonTest : public PoePageTest, public ::testing::WithParamInterface<ButtonCase> {};

// The heading buttons read their column; the port buttons switch their port
// and show nothing, or "?" in the port's power field when refused. No button
// writes to the status line.
TEST_P(ButtonTest, ReadsOrSwitchesWithoutAStatus) {
  ASSERT_STREQ(GetParam().status, "unchanged");
  RunButtonCase(GetParam(), kFields);
  // Relies on the port buttons having ids from kPowerOn1 upwards and the headings lower ones. A
  // refused switch is known by its last command, so a port row needs at least one command for
  // back() to be valid.
  const bool switched = GetParam().button >= C::kPowerOn1 && GetParam().commands.back() != "fault status 0";
  // A switch that succeeds is followed by one sleep of 100 ms; headings and refused switches do
  // not sleep.
  EXPECT_EQ(fakes.clock.Sleeps(), switched ? std::vector<int>{100} : std::vector<int>{});
}

// 14 is binary 1110, so port 1 is off and the others are on.
INSTANTIATE_TEST_SUITE_P(
    Headings, ButtonTest,
    ::testing::Values(
        ButtonCase{"output",
                   {},
                   {"set poe-power 14"},
                   C::kOutputColumn,
                   "unchanged",
                   4,
                   {{C::kOutput1, "0"}, {C::kOutput2, "20"}, {C::kOutput3, "0"}, {C::kOutput4, "0"}},
                   {}},
        ButtonCase{"link_status",
                   {},
                   {"set poe-power 14"},
                   C::kLinkColumn,
                   "unchanged",
                   1,
                   {{C::kLink1, "Unknow, Unknow"},
                    {C::kLink2, "Good, Class 4"},
                    {C::kLink3, "Open Circuit, Unknow"},
                    {C::kLink4, "Open Circuit, Unknow"}},
                   {}},
        ButtonCase{
            "power",
            {},
            {"set poe-power 14"},
            C::kPowerColumn,
            "unchanged",
            1,
            {{C::kPower1, "Power off"}, {C::kPower2, "Power on"}, {C::kPower3, "Power on"}, {C::kPower4, "Power on"}},
            {}}),
    CaseName());

// Port n is bit n - 1. Switching on starts from 0 and must give that bit alone, as 4 for port 3;
// switching off starts from 15 and must clear it alone, as 15 - 4 = 11. A refused switch still
// costs its one request.
INSTANTIATE_TEST_SUITE_P(
    PortSwitches, ButtonTest,
    ::testing::Values(
        ButtonCase{"on_port1", {}, {"set poe-power 0"}, C::kPowerOn1, "unchanged", 1, {}, {{"poe-power", "1"}}},
        ButtonCase{"on_port2", {}, {"set poe-power 0"}, C::kPowerOn2, "unchanged", 1, {}, {{"poe-power", "2"}}},
        ButtonCase{"on_port3", {}, {"set poe-power 0"}, C::kPowerOn3, "unchanged", 1, {}, {{"poe-power", "4"}}},
        ButtonCase{"on_port4", {}, {"set poe-power 0"}, C::kPowerOn4, "unchanged", 1, {}, {{"poe-power", "8"}}},
        ButtonCase{"off_port1", {}, {"set poe-power 15"}, C::kPowerOff1, "unchanged", 1, {}, {{"poe-power", "14"}}},
        ButtonCase{"off_port2", {}, {"set poe-power 15"}, C::kPowerOff2, "unchanged", 1, {}, {{"poe-power", "13"}}},
        ButtonCase{"off_port3", {}, {"set poe-power 15"}, C::kPowerOff3, "unchanged", 1, {}, {{"poe-power", "11"}}},
        ButtonCase{"off_port4", {}, {"set poe-power 15"}, C::kPowerOff4, "unchanged", 1, {}, {{"poe-power", "7"}}},
        ButtonCase{"on_port1_refused", {}, {"fault status 0"}, C::kPowerOn1, "unchanged", 1, {{C::kPower1, "?"}}, {}},
        ButtonCase{"off_port2_refused", {}, {"fault status 0"}, C::kPowerOff2, "unchanged", 1, {{C::kPower2, "?"}}, {}},
        ButtonCase{"on_port3_refused", {}, {"fault status 0"}, C::kPowerOn3, "unchanged", 1, {{C::kPower3, "?"}}, {}},
        ButtonCase{
            "off_port4_refused", {}, {"fault status 0"}, C::kPowerOff4, "unchanged", 1, {{C::kPower4, "?"}}, {}}),
    CaseName());

}  // namespace
}  // namespace kavrel::test
