// SPDX-License-Identifier: MIT
// The G-Sensor page's Qt widgets and what it sends and receives byte by
// byte: the table's columns, the register and count of each read, and
// replies the simulator would not give, written by the test.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gsensor_page_fixture.h"
#include "harness.h"
#include "message.h"

namespace kavrel::test {
namespace {

// Checks the table and selector widgets of the G-sensor page and the bytes of its requests. Clicks
// and fired timers make the page talk to the simulator; the tests then look at the recorded
// frames, the shown texts and the status. Where a reply must have particular bytes,
// ScriptedReplies silences the simulator and sends the frames from its own thread while the test
// thread clicks or fires. The parameterized table test builds on the same fixture and runs once
// for each TableCase.
constexpr uint8_t kGsensorAddress = 35;

// The frame of a G-sensor read reply carrying data (first register, bytes).
sim::Bytes GsensorReply(const sim::Bytes& data) {
  return sim::FrameOf(sim::PacketOf(sim::Message{sim::kDeviceMainBoard, sim::kCommandRead, kGsensorAddress, data}));
}

// Answers the next requests with the given frames instead of the simulator's
// replies, one frame per request and in order.
class ScriptedReplies {
 public:
  ScriptedReplies(ControllerLine& line, std::vector<sim::Bytes> frames) {
    // Taken before the page sends anything, so that the waits below count from here: with 7
    // requests so far, the 8th is answered by frames[0] and the 9th by frames[1].
    const size_t before = line.Requests();
    line.Command("fault silent count " + std::to_string(frames.size()));
    thread_ = std::thread([&simulator = SimulatorOf(line), before, frames = std::move(frames)] {
      for (size_t i = 0; i < frames.size(); ++i) {
        // If the page sends fewer requests than expected, the thread ends here, so the join in the
        // destructor still returns.
        if (!simulator.WaitForRequests(before + i + 1, 10000)) return;
        simulator.Send(frames[i]);
      }
    });
  }
  // The tests put the object in a block of its own, so that this join has finished the script
  // before they check the outcome.
  ~ScriptedReplies() { thread_.join(); }

 private:
  std::thread thread_;
};

class GsensorPageQtTest : public GsensorPageTest {
 protected:
  QTreeWidget& Table() { return *ControlAs<QTreeWidget>(*page, C::kRegisterTable); }
  // The register and count bytes of the last request: F1, device, command,
  // address, then these two.
  std::pair<int, int> LastRequestRegisterAndCount() {
    // At least one request must have been made, since back() needs a frame to return; at() throws
    // on a frame that is too short.
    const auto requests = SimulatorOf(line).Requests();
    const auto& frame = requests.back();
    return {frame.at(4), frame.at(5)};
  }
};

TEST_F(GsensorPageQtTest, AFixedSelectorAndAFiveColumnTable) {
  EXPECT_FALSE(ControlAs<QComboBox>(*page, C::kRegisterSelector)->isEditable());
  const std::pair<const char*, int> columns[] = {
      {"Num", 40}, {"Name", 110}, {"Type", 40}, {"Value", 40}, {"Description", 300}};
  ASSERT_EQ(Table().columnCount(), 5);
  for (int column = 0; column < 5; ++column) {
    EXPECT_EQ(Table().headerItem()->text(column), QString::fromLatin1(columns[column].first));
    EXPECT_EQ(Table().columnWidth(column), columns[column].second) << column;
  }
  EXPECT_EQ(Table().header()->defaultAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

TEST_F(GsensorPageQtTest, ReadsAskTheSelectedRegisterOrTheSixAxisBytesAndWritesTheSelectedOne) {
  // From item 1 on, the register is the item number plus 28: item 17 is register 45.
  const std::pair<int, int> itemRegisters[] = {{1, 29}, {17, 45}, {28, 56}, {29, 57}};
  for (const auto& [item, reg] : itemRegisters) {
    Select(C::kRegisterSelector, item);
    Click(C::kReadButton);
    EXPECT_EQ(LastRequestRegisterAndCount(), std::make_pair(reg, 1)) << item;
    Click(C::kWriteButton);
    EXPECT_EQ(LastRequestRegisterAndCount().first, reg) << item;
  }

  ShowPage(*page, true);
  StartRefresh();
  // Timer 2 polls the axes, asking for six bytes from register 50: two for each of three axes.
  ASSERT_TRUE(Timers().Fire(2));
  EXPECT_EQ(LastRequestRegisterAndCount(), std::make_pair(50, 6));
}

TEST_F(GsensorPageQtTest, AxesAreSignedWordsLowByteFirstAndKeptWhenAReadFails) {
  ShowPage(*page, true);
  StartRefresh();
  {
    // After the register number come the pairs, low byte first: 0x18, 0xFC make 0xFC18, or 64536,
    // which is -1000 as a signed word. 0x7FFF and 0x8000 are the two ends of the range.
    ScriptedReplies replies(line, {GsensorReply({50, 0x18, 0xFC, 0xFF, 0x7F, 0x00, 0x80})});
    ASSERT_TRUE(Timers().Fire(2));
  }
  const std::string shown[] = {"-1000", "32767", "-32768"};
  for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(Text(kAxisFields[axis]), shown[axis]) << axis;

  {
    // A reply with the register number but no data counts as a failed read.
    ScriptedReplies replies(line, {GsensorReply({50})});
    ASSERT_TRUE(Timers().Fire(2));
  }
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(Text(kAxisFields[axis]), shown[axis]) << axis;
    EXPECT_FALSE(Enabled(*page, kAxisFields[axis])) << axis << ": kept values are marked stale";
  }
  EXPECT_TRUE(page->PollingPaused());
}

// One run of the table test. A full table has 31 rows: register 0, one row for the reserved
// registers 1 to 28, and 29 rows for registers 29 to 57.
struct TableCase {
  const char* name;
  std::vector<sim::Bytes> replies;  // register 0, then registers 29 to 57
  int rows;
  std::vector<int> values;  // of registers 29 on
  const char* status;
};
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

sim::Bytes CountingBlock() {
  sim::Bytes data{29};
  // The largest value is 28 * 9 = 252, so nothing wraps in a byte, and as the values all differ, a
  // shifted row would show.
  for (int i = 0; i < 29; ++i) data.push_back(static_cast<uint8_t>(i * 9));
  return data;
}

std::vector<int> Counting() {
  std::vector<int> values;
  for (int i = 0; i < 29; ++i) values.push_back(i * 9);
  return values;
}

// A register's value as the table shows it.
std::string ValueText(int value) {
  // Two digits and a trailing space, so 9 becomes "09 ".
  char text[8];
  std::snprintf(text, sizeof text, "%02X ", value);
  return text;
}

class RegisterTableTest : public GsensorPageQtTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(RegisterTableTest, EmptiesThenShowsWhatTheTwoReadsBrought) {
  const TableCase& c = GetParam();
  ShowPage(*page, true);
  // Fills the table first, so that the emptying by the second refresh can be seen.
  Click(C::kRefreshButton);
  ASSERT_EQ(TableRows().size(), 31u);
  // Lets pending paints of the full table happen before the watch starts; otherwise one of them
  // could be taken for the first paint and record 31 rows.
  ProcessEvents(0);
  // The rows the table holds when it is first painted.
  std::optional<size_t> rowsAtFirstPaint;
  PaintWatch watch(*page, C::kRegisterTable, [&] {
    if (!rowsAtFirstPaint) rowsAtFirstPaint = TableRows().size();
  });
  const size_t requests = line.Requests();

  {
    std::vector<sim::Bytes> frames;
    for (const sim::Bytes& data : c.replies) frames.push_back(GsensorReply(data));
    ScriptedReplies replies(line, frames);
    Click(C::kRefreshButton);
  }

  // Fails both when old rows were still painted and when no paint came at all.
  EXPECT_EQ(rowsAtFirstPaint, std::optional<size_t>(0));

  EXPECT_EQ(status.text, c.status);
  // A failed first read must not be followed by the second, so that case expects one request.
  EXPECT_EQ(line.Requests(), requests + c.replies.size());
  const std::vector<std::vector<std::string>> rows = TableRows();
  ASSERT_EQ(rows.size(), static_cast<size_t>(c.rows));
  if (c.rows == 0) return;
  EXPECT_EQ(rows[0], (std::vector<std::string>{"0", "DEVID", "R", "E5 ", "Device ID"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"1~28", "Reserved", "", "", "Reserved; do not access"}));
  if (c.rows == 2) return;
  EXPECT_EQ(LastRequestRegisterAndCount(), std::make_pair(29, 29));
  for (size_t i = 0; i < 29; ++i) {
    EXPECT_EQ(rows[i + 2][0], std::to_string(29 + i));
    EXPECT_EQ(rows[i + 2][3], ValueText(c.values[i]));
  }
  // The row is the register number minus 27, as registers 1 to 28 share one row: 39 is in row 12.
  const std::pair<size_t, std::vector<std::string>> fixedTexts[] = {
      {12, {"39", "ACT_INACT_CTL", "R/W", "Axis enable control for activity and inactivity detection"}},
      {23, {"50", "DATAX0", "R", "X-Axis Data 0"}},
      {30, {"57", "FIFO_STATUS", "R", "FIFO status"}}};
  for (const auto& [row, texts] : fixedTexts) {
    std::vector<std::string> withoutValue = rows[row];
    // Drops the value column, which differs between the cases and is checked above.
    withoutValue.erase(withoutValue.begin() + 3);
    EXPECT_EQ(withoutValue, texts) << row;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, RegisterTableTest,
    ::testing::Values(TableCase{"full", {{0, 0xE5}, CountingBlock()}, 31, Counting(), "Get all Gsensor Data Success."},
                      TableCase{"short",
                                {{0, 0xE5}, {29, 0x11, 0x22, 0x33}},
                                31,
                                [] {
                                  // Three bytes arrive for 29 registers; the remaining 26 are
                                  // expected as 0, and the read still counts as a success.
                                  std::vector<int> values(29, 0);
                                  values[0] = 0x11, values[1] = 0x22, values[2] = 0x33;
                                  return values;
                                }(),
                                "Get all Gsensor Data Success."},
                      TableCase{"first_read_fails", {{0}}, 0, {}, "Get all Gsensor Data Failed!!!"},
                      TableCase{"second_read_fails", {{0, 0xE5}, {29}}, 2, {}, "Get all Gsensor Data Failed!!!"}),
    CaseName());

}  // namespace
}  // namespace kavrel::test
