// SPDX-License-Identifier: MIT
// The G-Sensor page against the simulator: the register selector and value
// field, the hexadecimal value, the refresh sequence, the register table and
// the polled axes, with the test firing the timers.
#include <gtest/gtest.h>

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "gsensor_page_fixture.h"
#include "hex_value.h"

namespace kavrel::test {
namespace {

// The text as a whole decimal number.
std::optional<int> Number(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [rest, error] = std::from_chars(text.data(), end, value);
  // Both checks are needed: from_chars reports an error for empty text, but it reads the 12 of "12
  // " without one and just stops short of the end.
  if (error != std::errc() || rest != end) return std::nullopt;
  return value;
}

TEST_F(GsensorPageTest, StartsWithPowerControlSelectedValue0AAndAnEmptyTable) {
  const std::vector<std::string> selectorItems = Items(C::kRegisterSelector);
  ASSERT_EQ(selectorItems.size(), 30u);
  // From item 1 on, the register number is the item's index plus 28, so item 17 is register 45;
  // item 0 is register 0 and stands outside that rule.
  const std::pair<int, const char*> items[] = {{0, "00 : DEVID"},    {1, "29 : THRESH_TAP"}, {17, "45 : POWER_CTL"},
                                               {22, "50 : DATA_X0"}, {27, "55 : DATA_Z1"},   {29, "57 : FIFO_STATUS"}};
  for (const auto& [index, text] : items) EXPECT_EQ(selectorItems[static_cast<size_t>(index)], text);
  EXPECT_EQ(page->SelectedIndex(C::kRegisterSelector), 17);
  EXPECT_EQ(Text(C::kValueInput), "0A");
  EXPECT_EQ(Text(C::kRegisterValue), "");
  EXPECT_TRUE(TableRows().empty());
}

TEST(HexValueTest, EachCharacterKeepsItsPlace) {
  // A character that is not a hexadecimal digit counts as zero but still takes up a place: "G1" is
  // 0 * 16 + 1 = 1, while "1G" is 1 * 16 + 0 = 16. That is also why the x of "0xFF" does no harm.
  // Nine digits overflow 32 bits and lose the first one.
  const std::pair<const char*, unsigned> cases[] = {{"FF", 255},
                                                    {"ff", 255},
                                                    {"0xFF", 255},
                                                    {"0A", 10},
                                                    {"", 0},
                                                    {"1FF", 511},
                                                    {"100", 256},
                                                    {"G1", 1},
                                                    {"1G", 16},
                                                    {"zz", 0},
                                                    {"aBc", 0xABC},
                                                    {"fffffff", 0xFFFFFFF},
                                                    {"123456789", 0x23456789}};
  for (const auto& [text, value] : cases) EXPECT_EQ(ui::HexValue(text), value) << text;
}

struct WriteCase {
  const char* name;
  const char* typed;
  int written;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteValueTest : public GsensorPageTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteValueTest, WritesTheLowByteOfTheTypedValueAndReadsNothingBack) {
  // 0x5A is none of the values the cases write, so a click that wrote nothing cannot pass the
  // register check below.
  line.Command("set gsensor 45 0x5A");
  page->SetText(C::kValueInput, GetParam().typed);
  // The dash shows whether the click touched this field: a read back after the write would replace
  // it.
  page->SetText(C::kRegisterValue, "-");
  const size_t requests = line.Requests();

  Click(C::kWriteButton);

  EXPECT_EQ(status.text, "Set Gsensor Data Success.");
  EXPECT_EQ(line.Requests(), requests + 1);
  EXPECT_EQ(Register(45), GetParam().written);
  EXPECT_EQ(Text(C::kRegisterValue), "-");
}

// The typed text may exceed a byte: "1FF" is 511, whose low byte is 255, and "100" is 256, whose
// low byte is 0. Of "12345678" only the first seven characters count, giving 0x1234567 and so
// 0x67; all eight would have given 0x78.
INSTANTIATE_TEST_SUITE_P(Texts, WriteValueTest,
                         ::testing::Values(WriteCase{"prefixed", "0xFF", 255}, WriteCase{"upper", "FF", 255},
                                           WriteCase{"lower", "ff", 255}, WriteCase{"start_value", "0A", 10},
                                           WriteCase{"empty", "", 0}, WriteCase{"low_byte_of_1FF", "1FF", 255},
                                           WriteCase{"low_byte_of_100", "100", 0},
                                           WriteCase{"skipped_leading", "G1", 1},
                                           WriteCase{"skipped_trailing", "1G", 16},
                                           WriteCase{"seven_characters_read", "12345678", 0x67}),
                         CaseName());

// The item is the position in the selector and reg the register expected behind it; keeping both
// lets the test catch a wrong mapping between the two.
struct RegisterCase {
  const char* name;
  int item;
  int reg;
  bool writable;
};
void PrintTo(const RegisterCase& c, std::ostream* os) { *os << c.name; }

class SelectedRegisterTest : public GsensorPageTest, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(SelectedRegisterTest, ReadsAndWritesTheRegisterOfTheSelectedItem) {
  const RegisterCase& c = GetParam();
  // The value carries the item's last digit, so item 17 puts 0xC7 in register 45 and the page must
  // show "C7 ". Each case gets a different value, and the simulator's line can set even the
  // registers the page cannot write.
  line.Command("set gsensor " + std::to_string(c.reg) + " 0xC" + std::to_string(c.item % 10));
  Select(C::kRegisterSelector, c.item);

  Click(C::kReadButton);

  EXPECT_EQ(Text(C::kRegisterValue), "C" + std::to_string(c.item % 10) + " ");
  // This is the text RecordingStatus starts with, so it shows that reading a single register
  // leaves the status line alone.
  EXPECT_EQ(status.text, "unchanged");

  page->SetText(C::kValueInput, "3c");
  const size_t requests = line.Requests();
  Click(C::kWriteButton);

  EXPECT_EQ(status.text, c.writable ? "Set Gsensor Data Success." : "Set Gsensor Data Failed!!!");
  // Register 0 is refused by the library before anything is sent.
  EXPECT_EQ(line.Requests(), requests + (c.reg == 0 ? 0 : 1));
  // After a failed write the register must still hold what the simulator line put there, such as
  // 0xC9 for item 29.
  EXPECT_EQ(Register(c.reg), c.writable ? 0x3C : 0xC0 + c.item % 10);
}

// The two registers that cannot be written fail differently: register 0 costs no request, while
// register 57 is sent and fails all the same.
INSTANTIATE_TEST_SUITE_P(Items, SelectedRegisterTest,
                         ::testing::Values(RegisterCase{"devid", 0, 0, false}, RegisterCase{"thresh_tap", 1, 29, true},
                                           RegisterCase{"power_ctl", 17, 45, true},
                                           RegisterCase{"fifo_ctl", 28, 56, true},
                                           RegisterCase{"fifo_status_read_only", 29, 57, false}),
                         CaseName());

TEST_F(GsensorPageTest, FirstSelectionWritesReadsFillsTheTableAndPollsTheAxes) {
  // Starting from 0 means the 10 found in register 45 at the end can only come from the refresh
  // sequence, which writes the value field's initial "0A".
  line.Command("set gsensor 45 0");
  ShowPage(*page, true);

  StartRefresh();
  EXPECT_EQ(Timers().Starts(), (std::vector<std::pair<int, int>>{{1, 0}, {2, 400}}));

  struct Step {
    size_t requests;
    int nextPeriod;
    const char* status;
  };
  // Each row is one event of timer 1. The second event sends a request but leaves the write's
  // message standing; the third sends two requests, reports the whole table and leaves the timer
  // stopped, for which Period gives -1.
  const Step steps[] = {{1, 100, "Set Gsensor Data Success."},
                        {1, 100, "Set Gsensor Data Success."},
                        {2, -1, "Get all Gsensor Data Success."}};
  for (const Step& step : steps) {
    const size_t requests = line.Requests();
    ASSERT_TRUE(Timers().Fire(1));
    EXPECT_EQ(line.Requests(), requests + step.requests);
    EXPECT_EQ(Timers().Period(1), step.nextPeriod);
    EXPECT_EQ(status.text, step.status);
  }
  EXPECT_EQ(Register(45), 10);
  EXPECT_EQ(Text(C::kRegisterValue), "0A ");
  const std::vector<std::vector<std::string>> rows = TableRows();
  // The table has one row more than the selector has items, and register 45 is at row 18 here but
  // at item 17 there, so the two indexes must not be mixed.
  ASSERT_EQ(rows.size(), 31u);
  EXPECT_EQ(rows[18], (std::vector<std::string>{"45", "POWER_CTL", "R/W", "0A ", "Power-saving features control"}));

  // Selected again: no second sequence, the polling restarts with 400 ms.
  const size_t starts = Timers().Starts().size();
  StartRefresh();
  EXPECT_EQ(Timers().Starts().size(), starts + 1);
  EXPECT_EQ(Timers().Starts().back(), (std::pair<int, int>{2, 400}));
  EXPECT_FALSE(Timers().Running(1));

  // Hiding the page must stop the requests but not the timer: it stays at 200 ms, so the axes fill
  // again once the page is shown. The last round checks that return.
  for (bool visible : {true, false, true}) {
    ShowPage(*page, visible);
    // A dash is not a number, so an axis the event failed to write is caught by the range check
    // below as well as by the hidden round.
    for (int field : kAxisFields) page->SetText(field, "-");
    const size_t requests = line.Requests();
    ASSERT_TRUE(Timers().Fire(2));
    EXPECT_EQ(Timers().Period(2), 200);
    EXPECT_EQ(line.Requests(), requests + (visible ? 1 : 0));
    if (!visible) {
      for (int field : kAxisFields) EXPECT_EQ(Text(field), "-");
      continue;
    }
    // The simulated sensor sways around 0 on X and Y and 1 g (256) on Z.
    const std::pair<int, int> ranges[] = {{-60, 60}, {-35, 35}, {236, 276}};
    for (int axis = 0; axis < 3; ++axis) {
      const std::string text = Text(kAxisFields[axis]);
      const std::optional<int> value = Number(text);
      EXPECT_TRUE(value && *value >= ranges[axis].first && *value <= ranges[axis].second) << axis << ": " << text;
    }
  }
}

}  // namespace
}  // namespace kavrel::test
