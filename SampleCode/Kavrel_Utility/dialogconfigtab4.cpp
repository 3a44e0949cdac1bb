// SPDX-License-Identifier: MIT
#include "dialogconfigtab4.h"

#include <cstdint>
#include <cstdio>
#include <iterator>

#include "Kavrel.h"
#include "catalogue_read.h"
#include "gsensor_registers.h"
#include "hex_value.h"

using namespace kavrel::ui;

namespace {

// kSequenceLength and kReadAxes are both 3: the axes are the first read after the refresh
// sequence, so they are only polled. A new step of the sequence belongs before kSequenceLength, a
// new polled read after it.
enum ReadIndex { kReadWrite, kReadRegister, kReadTable, kSequenceLength, kReadAxes = kSequenceLength };

// An index into the selector's list, not a register number, so it has to move if items are added
// before it.
constexpr int kStartItem = 17;  // "45 : POWER_CTL"
// More than a placeholder: the refresh sequence begins with a write, so the first refresh sends
// 0x0A to the start register unless the user has changed the input or the selection.
constexpr const char* kStartValue = "0A";
// The value field is read into an 8-character buffer with its terminator.
constexpr int kValueChars = 7;
constexpr int kRegisterBuffer = 128;

constexpr int kStepMs = 100;
constexpr int kAxisPollMs = 200;
constexpr int kFirstAxisPollMs = 400;

// AddTableRow supplies its five texts in this column order.
const std::vector<ListColumn> kTableColumns = {
    {"Num", 40}, {"Name", 110}, {"Type", 40}, {"Value", 40}, {"Description", 300}};

// A register byte: two upper-case digits and a blank.
std::string RegisterText(int value) {
  // The mask keeps the text at two digits, so 10 gives "0A " and the buffer has room to spare.
  char text[8];
  std::snprintf(text, sizeof text, "%02X ", value & 0xFF);
  return text;
}

// What the two reads of the register table brought, filled on the controller thread.
struct TableRead {
  uint8_t first[kRegisterBuffer] = {};
  uint8_t block[kRegisterBuffer] = {};
  // Separates a failure of register 0 from a failure of the block, which the single result of the
  // job cannot do.
  bool firstOk = false;
};

}  // namespace

CDialogConfigTab4::CDialogConfigTab4(const PageContext& context) : CConfigPage(context) {
  PageTables tables;
  tables.layout = {
      {"",
       0,
       {{Label("G-Sensor Reg Index :"), Selector(kRegisterSelector).Named("G-Sensor Reg Index"),
         Button(kReadButton, "Read G-Sensor Data"), Field(kRegisterValue).Named("G-Sensor Data read")},
        {Empty(), Empty(), Button(kWriteButton, "Write G-Sensor Data"),
         Input(kValueInput).Named("G-Sensor Data to write"), Label("Ex : 0xFF or FF")},
        {ListView(kRegisterTable).Columns(5).Named("G-Sensor registers")}}},
      {"",
       1,
       {{Empty(), Button(kRefreshButton, "Refresh")},
        {Label("DATAX :"), Field(kAxisX)},
        {Label("DATAY :"), Field(kAxisY)},
        {Label("DATAZ :"), Field(kAxisZ)}}},
  };
  tables.selectors = {{kRegisterSelector, GsensorSelectorItems(), kStartItem}};
  // The order follows ReadIndex. The sequence writes the selected register, reads it back into the
  // value field, then fills the table.
  tables.reads = {
      Custom([this](Finished done) { WriteSelectedRegister(std::move(done)); }),
      Custom([this](Finished done) { ReadSelectedRegister(std::move(done)); }),
      Custom([this](Finished done) { ReadRegisterTable(std::move(done)); }),
      // A failed axis read leaves the last numbers shown.
      ReadItem("axes", {ShowField(kAxisX, "x", kKeep), ShowField(kAxisY, "y", kKeep), ShowField(kAxisZ, "z", kKeep)}),
  };
  // Ends the refresh sequence before the axes, which would otherwise run as its fourth step.
  tables.sequenceLength = kSequenceLength;
  tables.readButtons = {{kReadButton, kReadRegister}, {kRefreshButton, kReadTable}};
  tables.actions = {{kWriteButton, [this](Finished done) { WriteSelectedRegister(std::move(done)); }}};
  tables.timing = {kStepMs};
  tables.polling = {kAxisPollMs, {{kReadAxes}}};
  Declare(std::move(tables));
  // The start text and the table's columns are set after Declare, which receives the layout
  // containing these controls.
  SetText(kValueInput, kStartValue);
  SetUpRegisterTable();
}

// Polling is started right away instead of at the end of the sequence; its first period of 400 ms
// is twice the normal one.
void CDialogConfigTab4::StartRefresh() {
  CConfigPage::StartRefresh();
  StartPolling(kFirstAxisPollMs);
}

// A hidden page, or one without a first show, reads nothing here. kReadWrite is left out of the
// list on purpose, so a restored link does not send the input field's value again.
void CDialogConfigTab4::Reload(bool visible) {
  if (!visible || FirstShow() == 0) return;
  RunReads({kReadRegister, kReadTable}, 0);
}

void CDialogConfigTab4::SetUpRegisterTable() {
  Surface().ClearRows(kRegisterTable);
  Surface().SetColumns(kRegisterTable, kTableColumns);
}

// Item and register differ: item 17 is register 45. Reads and writes both go through this
// conversion.
int CDialogConfigTab4::SelectedRegister() const { return GsensorRegisterOfItem(SelectedIndex(kRegisterSelector)); }

// The job stores the byte in shared memory and the completion shows it, or the failure text in its
// place. The register is taken from the selector before the job is posted.
void CDialogConfigTab4::ReadSelectedRegister(Finished done) {
  auto value = std::make_shared<uint8_t>(0);
  Post(
      [reg = SelectedRegister(), value] {
        uint8_t byGsensorData[kRegisterBuffer] = {};
        const int result = GetGsensorData(reg, byGsensorData, 1);
        *value = byGsensorData[0];
        return result;
      },
      [this, value, done = std::move(done)](int result) {
        SetText(kRegisterValue, result == RESULT_OK ? RegisterText(*value) : kReadFailed);
        done(result);
      });
}

void CDialogConfigTab4::WriteSelectedRegister(Finished done) {
  // The cast keeps the low eight bits, so a parsed value of 0x1FF is written as 0xFF.
  const auto byData = static_cast<uint8_t>(HexValue(Text(kValueInput).substr(0, kValueChars)));
  Post(
      [reg = SelectedRegister(), byData] {
        // The captured byte is const inside the lambda, while the call takes a pointer to a
        // writable byte, hence the local copy.
        uint8_t byValue = byData;
        return SetGsensorData(reg, &byValue, 1);
      },
      [this, done = std::move(done)](int result) {
        if (result == RESULT_OK) {
          SetStatusText("Set Gsensor Data Success.");
        } else {
          ReportFailure("Set Gsensor Data Failed!!!", result);
        }
        done(result);
      });
}

// The emptied table shows while the two reads run: register 0 alone, then
// registers 29 to 57 in one transaction; a reply with fewer bytes leaves the
// missing values at 00.
void CDialogConfigTab4::ReadRegisterTable(Finished done) {
  Surface().ClearRows(kRegisterTable);
  Surface().Repaint();
  auto read = std::make_shared<TableRead>();
  Post(
      [read] {
        const int result = GetGsensorData(0, read->first, 1);
        read->firstOk = result == RESULT_OK;
        // Without register 0 the block is not asked for, and the table stays empty.
        if (!read->firstOk) return result;
        return GetGsensorData(kFirstGsensorBlockRegister, read->block, kGsensorBlockRegisters);
      },
      [this, read, done = std::move(done)](int result) {
        // These two rows appear even if the block fails afterwards. Row 1 stands for the whole
        // range 1 to 28 and has no value, because those registers are not read.
        if (read->firstOk) {
          AddTableRow("0", 0, RegisterText(read->first[0]));
          AddTableRow("1~28", 1, "");
        }
        if (result != RESULT_OK) {
          ReportFailure("Get all Gsensor Data Failed!!!", result);
          done(result);
          return;
        }
        for (int i = 0; i < kGsensorBlockRegisters; ++i) {
          // Rows 0 and 1 are taken, so the block starts at row 2: i = 16 is register 45 in row 18,
          // one more than its selector item.
          AddTableRow(std::to_string(kFirstGsensorBlockRegister + i), i + 2, RegisterText(read->block[i]));
        }
        SetStatusText("Get all Gsensor Data Success.");
        done(result);
      });
}

// The number is only shown; the row picks the name, type and description, so the two have to be
// passed as a matching pair.
void CDialogConfigTab4::AddTableRow(const std::string& number, int row, const std::string& value) {
  const GsensorRegisterRow texts = GsensorTableRow(row);
  Surface().AddRow(kRegisterTable, {number, texts.name, texts.type, value, texts.description});
}
