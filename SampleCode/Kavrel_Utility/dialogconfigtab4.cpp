// SPDX-License-Identifier: MIT
#include "dialogconfigtab4.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <cstdint>

#include "Kavrel.h"
#include "catalogue_read.h"
#include "gsensor_registers.h"
#include "hex_value.h"

using namespace kavrel::ui;

namespace {

enum ReadIndex { kReadWrite, kReadRegister, kReadTable, kSequenceLength, kReadAxes = kSequenceLength };

constexpr int kStartItem = 17;  // "45 : POWER_CTL"
constexpr const char* kStartValue = "0A";
// The value field is read into an 8-character buffer with its terminator.
constexpr int kValueChars = 7;
constexpr int kRegisterBuffer = 128;

constexpr int kStepMs = 100;
constexpr int kAxisPollMs = 200;
constexpr int kFirstAxisPollMs = 400;

struct TableColumn {
  const char* heading;
  int width;
};
constexpr TableColumn kTableColumns[] = {
    {"Num", 40}, {"Name", 110}, {"Type", 40}, {"Value", 40}, {"Description", 300}};

// A register byte: two upper-case digits and a blank.
QString RegisterText(int value) { return QString::asprintf("%02X ", value); }

// What the two reads of the register table brought, filled on the controller thread.
struct TableRead {
  uint8_t first[kRegisterBuffer] = {};
  uint8_t block[kRegisterBuffer] = {};
  bool firstOk = false;
};

}  // namespace

CDialogConfigTab4::CDialogConfigTab4(const PageContext& context, QWidget* parent) : CConfigPage(context, parent) {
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
  tables.reads = {
      Custom([this](Finished done) { WriteSelectedRegister(std::move(done)); }),
      Custom([this](Finished done) { ReadSelectedRegister(std::move(done)); }),
      Custom([this](Finished done) { ReadRegisterTable(std::move(done)); }),
      // A failed axis read leaves the last numbers shown.
      ReadItem("axes", {ShowField(kAxisX, "x", kKeep), ShowField(kAxisY, "y", kKeep), ShowField(kAxisZ, "z", kKeep)}),
  };
  tables.sequenceLength = kSequenceLength;
  tables.readButtons = {{kReadButton, kReadRegister}, {kRefreshButton, kReadTable}};
  tables.actions = {{kWriteButton, [this](Finished done) { WriteSelectedRegister(std::move(done)); }}};
  tables.timing = {kStepMs};
  tables.polling = {kAxisPollMs, {{kReadAxes}}};
  Declare(std::move(tables));
  SetText(kValueInput, QString::fromLatin1(kStartValue));
  SetUpRegisterTable();
}

void CDialogConfigTab4::StartRefresh() {
  CConfigPage::StartRefresh();
  StartPolling(kFirstAxisPollMs);
}

void CDialogConfigTab4::Reload(bool visible) {
  if (!visible || FirstShow() == 0) return;
  RunReads({kReadRegister, kReadTable}, 0);
}

void CDialogConfigTab4::SetUpRegisterTable() {
  auto* table = ControlAs<QTreeWidget>(kRegisterTable);
  table->clear();
  QStringList headings;
  for (const TableColumn& column : kTableColumns) headings << QString::fromLatin1(column.heading);
  table->setHeaderLabels(headings);
  table->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int column = 0; column < headings.size(); ++column) table->setColumnWidth(column, kTableColumns[column].width);
  table->setUniformRowHeights(true);
}

int CDialogConfigTab4::SelectedRegister() const { return GsensorRegisterOfItem(SelectedIndex(kRegisterSelector)); }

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
        SetText(kRegisterValue, result == RESULT_OK ? RegisterText(*value) : QString::fromLatin1(kReadFailed));
        done(result);
      });
}

void CDialogConfigTab4::WriteSelectedRegister(Finished done) {
  const auto byData = static_cast<uint8_t>(HexValue(Text(kValueInput).left(kValueChars)));
  Post(
      [reg = SelectedRegister(), byData] {
        uint8_t byValue = byData;
        return SetGsensorData(reg, &byValue, 1);
      },
      [this, done = std::move(done)](int result) {
        if (result == RESULT_OK) {
          SetStatusText(QStringLiteral("Set Gsensor Data Success."));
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
  auto* table = ControlAs<QTreeWidget>(kRegisterTable);
  table->clear();
  table->viewport()->repaint();
  auto read = std::make_shared<TableRead>();
  Post(
      [read] {
        const int result = GetGsensorData(0, read->first, 1);
        read->firstOk = result == RESULT_OK;
        if (!read->firstOk) return result;
        return GetGsensorData(kFirstGsensorBlockRegister, read->block, kGsensorBlockRegisters);
      },
      [this, read, done = std::move(done)](int result) {
        if (read->firstOk) {
          AddTableRow(QStringLiteral("0"), 0, RegisterText(read->first[0]));
          AddTableRow(QStringLiteral("1~28"), 1, QString());
        }
        if (result != RESULT_OK) {
          ReportFailure("Get all Gsensor Data Failed!!!", result);
          done(result);
          return;
        }
        for (int i = 0; i < kGsensorBlockRegisters; ++i) {
          AddTableRow(QString::asprintf("%d", kFirstGsensorBlockRegister + i), i + 2, RegisterText(read->block[i]));
        }
        SetStatusText(QStringLiteral("Get all Gsensor Data Success."));
        done(result);
      });
}

void CDialogConfigTab4::AddTableRow(const QString& number, int row, const QString& value) {
  const GsensorRegisterRow texts = GsensorTableRow(row);
  new QTreeWidgetItem(ControlAs<QTreeWidget>(kRegisterTable),
                      {number, texts.name, texts.type, value, texts.description});
}
