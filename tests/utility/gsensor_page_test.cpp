// SPDX-License-Identifier: MIT
// The G-Sensor page against the simulator: the register selector and value
// field, the hexadecimal value, the refresh sequence, the register table in
// its two transactions and the polled axes, with the test firing the timers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config_page_fixture.h"
#include "dialogconfigtab4.h"
#include "hex_value.h"
#include "message.h"

namespace kavrel::test {
namespace {

using C = CDialogConfigTab4;

// Drives the G-sensor page through its buttons and timers and compares three things: what the page
// shows, what the simulator received and what the simulated registers hold afterwards. Timers run
// only when a test fires them, so the start sequence on timer 1 and the axis polling on timer 2
// can be followed step by step. Replies with chosen bytes come from ScriptedReplies, which answers
// from a second thread in place of the silenced simulator. TablePaintProbe catches the state of
// the table in the middle of a refresh, which the end result would not reveal.
constexpr int kAxisFields[] = {C::kAxisX, C::kAxisY, C::kAxisZ};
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
    // The starting point for the waits in the thread, read before the page can send: if it is 3,
    // the first frame goes out once the count reaches 4.
    const size_t before = line.Requests();
    // Silences the simulator for as many requests as there are frames, so that its own reply does
    // not arrive beside the scripted one.
    line.Command("fault silent count " + std::to_string(frames.size()));
    // The thread keeps a reference to the simulator, so the line must outlive this object; the
    // frames are moved into the thread.
    thread_ = std::thread([&simulator = line.simulator(), before, frames = std::move(frames)] {
      for (size_t i = 0; i < frames.size(); ++i) {
        // A request that does not come in time ends the thread and leaves the other frames unsent,
        // so the destructor is not held up for good.
        if (!simulator.WaitForRequests(before + i + 1, 10000)) return;
        simulator.Send(frames[i]);
      }
    });
  }
  // Waits for the script to end. A std::thread destroyed while still joinable would terminate the
  // program.
  ~ScriptedReplies() { thread_.join(); }

 private:
  std::thread thread_;
};

class GsensorPageTest : public PageTest<CDialogConfigTab4> {
 protected:
  QTreeWidget& Table() { return *ControlAs<QTreeWidget>(*page, CDialogConfigTab4::kRegisterTable); }
  // Asks the simulator itself and not the page, so a test can tell what reached the register from
  // what the page claims.
  int Register(int reg) { return std::stoi(line.Command("get gsensor " + std::to_string(reg))); }
  // The register and count bytes of the last request: F1, device, command,
  // address, then these two.
  std::pair<int, int> LastRequestRegisterAndCount() {
    // Needs an earlier request, as back() on an empty list is undefined.
    const auto requests = line.simulator().Requests();
    const auto& frame = requests.back();
    return {frame.at(4), frame.at(5)};
  }
  // The row must exist, since topLevelItem returns null past the end.
  QStringList Row(int row) {
    QStringList texts;
    for (int column = 0; column < Table().columnCount(); ++column) texts << Table().topLevelItem(row)->text(column);
    return texts;
  }
};

TEST_F(GsensorPageTest, StartsWithPowerControlSelectedValue0AAndAnEmptyFiveColumnTable) {
  auto* selector = ControlAs<QComboBox>(*page, CDialogConfigTab4::kRegisterSelector);
  // Register 0 and the registers 29 to 57 make 1 + 29 = 30 items; 1 to 28 are left out.
  ASSERT_EQ(selector->count(), 30);
  const std::pair<int, const char*> items[] = {{0, "00 : DEVID"},    {1, "29 : THRESH_TAP"},    {17, "45 : POWER_CTL"},
                                               {22, "50 : DATA_X0"}, {27, "55 : DATA_Z1"},      {29, "57 : FIFO_STATUS"}};
  for (const auto& [index, text] : items) EXPECT_EQ(selector->itemText(index), QString::fromLatin1(text));
  EXPECT_EQ(selector->currentIndex(), 17);
  EXPECT_FALSE(selector->isEditable());
  EXPECT_EQ(TextOf(*page, CDialogConfigTab4::kValueInput), QStringLiteral("0A"));
  EXPECT_EQ(TextOf(*page, CDialogConfigTab4::kRegisterValue), QString());

  const std::pair<const char*, int> columns[] = {{"Num", 40}, {"Name", 110}, {"Type", 40}, {"Value", 40},
                                                 {"Description", 300}};
  ASSERT_EQ(Table().columnCount(), 5);
  for (int column = 0; column < 5; ++column) {
    EXPECT_EQ(Table().headerItem()->text(column), QString::fromLatin1(columns[column].first));
    EXPECT_EQ(Table().columnWidth(column), columns[column].second) << column;
  }
  EXPECT_EQ(Table().header()->defaultAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  EXPECT_EQ(Table().topLevelItemCount(), 0);
}

// A character that is no hexadecimal digit counts as 0 but still takes up a place. "1G" is 1 * 16
// + 0 = 16, while in "G1" the 1 stands last and gives 1. The x of "0xFF" is such a 0 too, so a
// prefix needs no special handling. With nine digits the first is shifted out of the 32 bits,
// leaving 0x23456789.
TEST(HexValueTest, EachCharacterKeepsItsPlace) {
  const std::pair<const char*, unsigned> cases[] = {
      {"FF", 255},  {"ff", 255},         {"0xFF", 255},        {"0A", 10},   {"", 0},
      {"1FF", 511}, {"100", 256},        {"G1", 1},            {"1G", 16},   {"zz", 0},
      {"aBc", 0xABC}, {"fffffff", 0xFFFFFFF}, {"123456789", 0x23456789}};
  for (const auto& [text, value] : cases) EXPECT_EQ(ui::HexValue(text), value) << text;
}

// A text for the value field and the byte that register 45 must hold after the write.
struct WriteCase {
  const char* name;
  const char* typed;
  int written;
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteValueTest : public GsensorPageTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteValueTest, WritesTheLowByteOfTheTypedValueAndReadsNothingBack) {
  // 0x5A is none of the expected results, so a write that did not happen cannot pass.
  line.Command("set gsensor 45 0x5A");
  page->SetText(CDialogConfigTab4::kValueInput, GetParam().typed);
  // A marker in the field for read values: if the page read the register back, the marker would be
  // replaced.
  page->SetText(CDialogConfigTab4::kRegisterValue, "-");
  const size_t requests = line.Requests();

  Click(C::kWriteButton);

  EXPECT_EQ(status.text, QStringLiteral("Set Gsensor Data Success."));
  // One request is the write itself; a second would be a read after it.
  EXPECT_EQ(line.Requests(), requests + 1);
  EXPECT_EQ(Register(45), GetParam().written);
  EXPECT_EQ(TextOf(*page, CDialogConfigTab4::kRegisterValue), QStringLiteral("-"));
}

// Values above 255 lose their upper bits: "1FF" is 511 and writes 255, "100" is 256 and writes 0.
// Of "12345678" seven characters count, giving 0x1234567 and the low byte 0x67; with all eight it
// would be 0x78.
INSTANTIATE_TEST_SUITE_P(Texts, WriteValueTest,
                         ::testing::Values(WriteCase{"prefixed", "0xFF", 255}, WriteCase{"upper", "FF", 255},
                                           WriteCase{"lower", "ff", 255}, WriteCase{"start_value", "0A", 10},
                                           WriteCase{"empty", "", 0}, WriteCase{"low_byte_of_1FF", "1FF", 255},
                                           WriteCase{"low_byte_of_100", "100", 0},
                                           WriteCase{"skipped_leading", "G1", 1},
                                           WriteCase{"skipped_trailing", "1G", 16},
                                           WriteCase{"seven_characters_read", "12345678", 0x67}),
                         CaseName());

// A selector item, the register it stands for and whether a write to that register succeeds.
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
  // Gives the register a recognizable value made from the last digit of the item: item 17 puts
  // 0xC7 into register 45, which the page must show as "C7 ".
  line.Command("set gsensor " + std::to_string(c.reg) + " 0xC" + std::to_string(c.item % 10));
  Select(CDialogConfigTab4::kRegisterSelector, c.item);

  Click(C::kReadButton);

  EXPECT_EQ(TextOf(*page, CDialogConfigTab4::kRegisterValue), QStringLiteral("C%1 ").arg(c.item % 10));
  EXPECT_EQ(LastRequestRegisterAndCount(), std::make_pair(c.reg, 1));
  EXPECT_EQ(status.text, QStringLiteral("unchanged"));

  page->SetText(CDialogConfigTab4::kValueInput, "3c");
  const size_t requests = line.Requests();
  Click(C::kWriteButton);

  // Both read-only registers end with the failure text, but by different ways: the write to
  // register 57 is sent and has no effect, the one to register 0 is not sent.
  EXPECT_EQ(status.text, c.writable ? QStringLiteral("Set Gsensor Data Success.")
                                    : QStringLiteral("Set Gsensor Data Failed!!!"));
  // Register 0 is refused by the library before anything is sent.
  EXPECT_EQ(line.Requests(), requests + (c.reg == 0 ? 0 : 1));
  // For register 0 the last request is still the read from above, so there is no write frame to
  // compare.
  if (c.reg != 0) {
    EXPECT_EQ(LastRequestRegisterAndCount().first, c.reg);
  }
  // A read-only register keeps the value set at the start, 0xC9 for item 29.
  EXPECT_EQ(Register(c.reg), c.writable ? 0x3C : 0xC0 + c.item % 10);
}

INSTANTIATE_TEST_SUITE_P(Items, SelectedRegisterTest,
                         ::testing::Values(RegisterCase{"devid", 0, 0, false},
                                           RegisterCase{"thresh_tap", 1, 29, true},
                                           RegisterCase{"power_ctl", 17, 45, true},
                                           RegisterCase{"fifo_ctl", 28, 56, true},
                                           RegisterCase{"fifo_status_read_only", 29, 57, false}),
                         CaseName());

TEST_F(GsensorPageTest, FirstSelectionWritesReadsFillsTheTableAndPollsTheAxes) {
  // Clears the register so that the 10 found later must come from the page's start value "0A".
  line.Command("set gsensor 45 0");
  Widget(*page).show();

  StartRefresh();
  // Timer 1 runs the start sequence and is due at once; timer 2 polls the axes, first after 400
  // ms.
  EXPECT_EQ(Timers().Starts(), (std::vector<std::pair<int, int>>{{1, 0}, {2, 400}}));

  struct Step {
    size_t requests;
    int nextPeriod;
    const char* status;
  };
  // The steps are the write, the read of the selected register and the table with its two reads.
  // The second step sets no status of its own, so the text of the write is still there. A period
  // of -1 means that the timer has stopped, which ends the sequence.
  const Step steps[] = {{1, 100, "Set Gsensor Data Success."},
                        {1, 100, "Set Gsensor Data Success."},
                        {2, -1, "Get all Gsensor Data Success."}};
  for (const Step& step : steps) {
    const size_t requests = line.Requests();
    ASSERT_TRUE(Timers().Fire(1));
    EXPECT_EQ(line.Requests(), requests + step.requests);
    EXPECT_EQ(Timers().Period(1), step.nextPeriod);
    EXPECT_EQ(status.text, QString::fromLatin1(step.status));
  }
  EXPECT_EQ(Register(45), 10);
  // Shows that the second step read back what the first one wrote.
  EXPECT_EQ(TextOf(*page, CDialogConfigTab4::kRegisterValue), QStringLiteral("0A "));
  EXPECT_EQ(Table().topLevelItemCount(), 31);
  // Register 45 is in row 45 - 27 = 18.
  EXPECT_EQ(Row(18), (QStringList{"45", "POWER_CTL", "R/W", "0A ", "Power-saving features control"}));

  // Selected again: no second sequence, the polling restarts with 400 ms.
  const size_t starts = Timers().Starts().size();
  StartRefresh();
  EXPECT_EQ(Timers().Starts().size(), starts + 1);
  EXPECT_EQ(Timers().Starts().back(), (std::pair<int, int>{2, 400}));
  EXPECT_FALSE(Timers().Running(1));

  // Hiding the page must not end the polling: timer 2 still fires and keeps its 200 ms period, but
  // no request goes out and the fields keep their marker. Once the page is shown again, the next
  // firing reads the axes.
  for (bool visible : {true, false, true}) {
    Widget(*page).setVisible(visible);
    for (int field : kAxisFields) page->SetText(field, "-");
    const size_t requests = line.Requests();
    ASSERT_TRUE(Timers().Fire(2));
    EXPECT_EQ(Timers().Period(2), 200);
    EXPECT_EQ(line.Requests(), requests + (visible ? 1 : 0));
    if (!visible) {
      for (int field : kAxisFields) EXPECT_EQ(TextOf(*page, field), QStringLiteral("-"));
      continue;
    }
    EXPECT_EQ(LastRequestRegisterAndCount(), std::make_pair(50, 6));
    // The simulated sensor sways around 0 on X and Y and 1 g (256) on Z.
    const std::pair<int, int> ranges[] = {{-60, 60}, {-35, 35}, {236, 276}};
    for (int axis = 0; axis < 3; ++axis) {
      bool number = false;
      const int value = TextOf(*page, kAxisFields[axis]).toInt(&number);
      // toInt gives 0 for a text that is no number, and 0 lies within the X and Y ranges, so the
      // flag has to be checked as well.
      EXPECT_TRUE(number && value >= ranges[axis].first && value <= ranges[axis].second)
          << axis << ": " << TextOf(*page, kAxisFields[axis]).toStdString();
    }
  }
}

TEST_F(GsensorPageTest, AxesAreSignedWordsLowByteFirstAndKeptWhenAReadFails) {
  Widget(*page).show();
  StartRefresh();
  {
    // Register 50, then three words: 0xFC18 is 64536 - 65536 = -1000, 0x7FFF is 32767 and 0x8000
    // is -32768. Unsigned or swapped bytes would give other numbers.
    ScriptedReplies replies(line, {GsensorReply({50, 0x18, 0xFC, 0xFF, 0x7F, 0x00, 0x80})});
    ASSERT_TRUE(Timers().Fire(2));
  }
  const QStringList shown = {"-1000", "32767", "-32768"};
  for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(TextOf(*page, kAxisFields[axis]), shown[axis]) << axis;

  {
    // Without data bytes the read fails. The page then keeps the last numbers, disables their
    // fields and pauses the polling.
    ScriptedReplies replies(line, {GsensorReply({50})});
    ASSERT_TRUE(Timers().Fire(2));
  }
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(TextOf(*page, kAxisFields[axis]), shown[axis]) << axis;
    EXPECT_FALSE(Control(*page, kAxisFields[axis])->isEnabled()) << axis << ": kept values are marked stale";
  }
  EXPECT_TRUE(page->PollingPaused());
}

// The replies for one refresh and the table, values and status they must lead to. Fewer replies
// than two mean that the page has to stop after the first read.
struct TableCase {
  const char* name;
  std::vector<sim::Bytes> replies;  // register 0, then registers 29 to 57
  int rows;
  std::vector<int> values;  // of registers 29 on
  const char* status;
};
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

// The first byte names the register where the block begins; 29 data bytes follow, one for each
// register from 29 to 57. They rise in steps of 9 up to 252, so a value in the wrong row is
// noticed.
sim::Bytes CountingBlock() {
  sim::Bytes data{29};
  for (int i = 0; i < 29; ++i) data.push_back(static_cast<uint8_t>(i * 9));
  return data;
}

// The same values as in CountingBlock, without the leading register number.
std::vector<int> Counting() {
  std::vector<int> values;
  for (int i = 0; i < 29; ++i) values.push_back(i * 9);
  return values;
}

// The rows a table holds when it is first painted.
class TablePaintProbe : public QObject {
 public:
  // A QTreeWidget paints its rows on the viewport, so the filter has to sit there and not on the
  // table itself. The table must outlive the probe, which keeps a reference to it.
  explicit TablePaintProbe(QTreeWidget& table) : table_(table) { table.viewport()->installEventFilter(this); }
  std::optional<int> rowsAtFirstPaint;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Later paints are ignored, as they may already show the new rows.
    if (event->type() == QEvent::Paint && !rowsAtFirstPaint) rowsAtFirstPaint = table_.topLevelItemCount();
    // Passes the event on, so that watching does not change the painting.
    return QObject::eventFilter(watched, event);
  }

 private:
  QTreeWidget& table_;
};

class RegisterTableTest : public GsensorPageTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(RegisterTableTest, EmptiesThenShowsWhatTheTwoReadsBrought) {
  const TableCase& c = GetParam();
  Widget(*page).show();
  // An ordinary refresh first, so there are 31 rows that the second one has to clear.
  Click(C::kRefreshButton);
  ASSERT_EQ(Table().topLevelItemCount(), 31);
  // Works off paints still waiting from the first refresh; the probe would otherwise count 31 rows
  // in one of them.
  QApplication::processEvents();
  TablePaintProbe probe(Table());
  const size_t requests = line.Requests();

  {
    // Leaving this block joins the reply thread, so the checks below begin after the script has
    // ended.
    std::vector<sim::Bytes> frames;
    for (const sim::Bytes& data : c.replies) frames.push_back(GsensorReply(data));
    ScriptedReplies replies(line, frames);
    Click(C::kRefreshButton);
  }

  // Zero rows means the emptied table was painted before new rows came. With no paint the optional
  // has no value and the check fails too.
  EXPECT_EQ(probe.rowsAtFirstPaint, std::optional<int>(0));

  EXPECT_EQ(status.text, QString::fromLatin1(c.status));
  EXPECT_EQ(line.Requests(), requests + c.replies.size());
  ASSERT_EQ(Table().topLevelItemCount(), c.rows);
  // Nothing more to check when the first read failed; with two rows, only the second read failed
  // and what the first one brought stays.
  if (c.rows == 0) return;
  EXPECT_EQ(Row(0), (QStringList{"0", "DEVID", "R", "E5 ", "Device ID"}));
  EXPECT_EQ(Row(1), (QStringList{"1~28", "Reserved", "", "", "Reserved; do not access"}));
  if (c.rows == 2) return;
  const auto requested = line.simulator().Requests();
  // Byte 4 is the first register and byte 5 the count: 29 registers from 29 on reach up to 57.
  EXPECT_EQ(requested.back().at(4), 29);
  EXPECT_EQ(requested.back().at(5), 29);
  for (int i = 0; i < 29; ++i) {
    // Rows 0 and 1 are register 0 and the reserved range, so register 29 + i is in row i + 2.
    EXPECT_EQ(Table().topLevelItem(i + 2)->text(0), QString::number(29 + i));
    EXPECT_EQ(Table().topLevelItem(i + 2)->text(3), QString::asprintf("%02X ", c.values[static_cast<size_t>(i)]));
  }
  const std::pair<int, QStringList> fixedTexts[] = {
      {12, {"39", "ACT_INACT_CTL", "R/W", "Axis enable control for activity and inactivity detection"}},
      {23, {"50", "DATAX0", "R", "X-Axis Data 0"}},
      {30, {"57", "FIFO_STATUS", "R", "FIFO status"}}};
  for (const auto& [row, texts] : fixedTexts) {
    QStringList withoutValue = Row(row);
    // The value in column 3 depends on the case and was compared in the loop above.
    withoutValue.removeAt(3);
    EXPECT_EQ(withoutValue, texts) << row;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, RegisterTableTest,
    ::testing::Values(
        TableCase{"full", {{0, 0xE5}, CountingBlock()}, 31, Counting(), "Get all Gsensor Data Success."},
        TableCase{"short", {{0, 0xE5}, {29, 0x11, 0x22, 0x33}}, 31,
                  [] {
                    // The three bytes received belong to registers 29 to 31; the other 26 rows are
                    // expected to show "00 ".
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
