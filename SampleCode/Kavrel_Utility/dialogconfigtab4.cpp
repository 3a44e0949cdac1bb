#include "dialogconfigtab4.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "Kavrel.h"
#include "gsensor_registers.h"
#include "hex_value.h"

using namespace kavrel::ui;

namespace {

enum ReadIndex { kReadWrite, kReadRegister, kReadTable };

constexpr int kReadButton = 1002;
constexpr int kWriteButton = 1003;
constexpr int kRefreshButton = 1036;
constexpr int kAxisFields[] = {1005, 1006, 1007};

constexpr int kStartItem = 17;  // "45 : POWER_CTL"
constexpr const char* kStartValue = "0A";
// The value field is read into an 8-character buffer with its terminator.
constexpr int kValueChars = 7;
constexpr int kRegisterBuffer = 128;
constexpr int kFirstAxisRegister = 50;
constexpr int kAxisBytes = 6;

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

int SignedWord(unsigned char low, unsigned char high) {
  return static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
}

}  // namespace

CDialogConfigTab4::CDialogConfigTab4(const PageContext& context, QWidget* parent) : CConfigPage(context, parent) {
  PageTables tables;
  tables.layout = {
      {"", 0,
       {{Label("G-Sensor Reg Index :"), Selector(kRegisterSelector), Button(kReadButton, "Read G-Sensor Data"),
         Field(kRegisterValue)},
        {Empty(), Empty(), Button(kWriteButton, "Write G-Sensor Data"), Input(kValueInput),
         Label("Ex : 0xFF or FF")},
        {ListView(kRegisterTable).Columns(5)}}},
      {"", 1,
       {{Empty(), Button(kRefreshButton, "Refresh")},
        {Label("DATAX :"), Field(kAxisFields[0])},
        {Label("DATAY :"), Field(kAxisFields[1])},
        {Label("DATAZ :"), Field(kAxisFields[2])}}},
  };
  tables.selectors = {{kRegisterSelector, GsensorSelectorItems(), kStartItem}};
  tables.reads = {
      Custom([this] { WriteSelectedRegister(); }),
      {[this](Values& values) { return ReadSelectedRegister(values); }, {Show(kRegisterValue, 0, RegisterText)}},
      Custom([this] { ReadRegisterTable(); }),
  };
  tables.readButtons = {{kReadButton, kReadRegister}};
  tables.actions = {{kWriteButton, [this] { WriteSelectedRegister(); }},
                    {kRefreshButton, [this] { ReadRegisterTable(); }}};
  tables.timing = {kStepMs, kAxisPollMs};
  Declare(std::move(tables));
  SetText(kValueInput, QString::fromLatin1(kStartValue));
  SetUpRegisterTable();
}

void CDialogConfigTab4::StartRefresh() {
  CConfigPage::StartRefresh();
  StartPolling(kFirstAxisPollMs);
}

void CDialogConfigTab4::SetUpRegisterTable() {
  auto* table = ControlAs<QTreeWidget>(kRegisterTable);
  table->clear();
  QStringList headings;
  for (const TableColumn& column : kTableColumns) headings << QString::fromLatin1(column.heading);
  table->setHeaderLabels(headings);
  table->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int column = 0; column < headings.size(); ++column) table->setColumnWidth(column, kTableColumns[column].width);
}

int CDialogConfigTab4::SelectedRegister() const { return GsensorRegisterOfItem(SelectedIndex(kRegisterSelector)); }

int CDialogConfigTab4::ReadSelectedRegister(Values& values) const {
  unsigned char byGsensorData[kRegisterBuffer] = {};
  const int result = GetGsensorData(SelectedRegister(), byGsensorData, 1);
  values[0] = byGsensorData[0];
  return result;
}

void CDialogConfigTab4::WriteSelectedRegister() {
  auto byData = static_cast<unsigned char>(HexValue(Text(kValueInput).left(kValueChars)));
  SetStatusText(SetGsensorData(SelectedRegister(), &byData, 1) == RESULT_OK
                    ? QStringLiteral("Set Gsensor Data Success.")
                    : QStringLiteral("Set Gsensor Data Failed!!!"));
}

// The emptied table shows while the two reads run.
void CDialogConfigTab4::ReadRegisterTable() {
  auto* table = ControlAs<QTreeWidget>(kRegisterTable);
  table->clear();
  table->viewport()->repaint();
  SetStatusText(FillRegisterTable() ? QStringLiteral("Get all Gsensor Data Success.")
                                    : QStringLiteral("Get all Gsensor Data Failed!!!"));
}

// Register 0 alone, then registers 29 to 57 in one transaction; a reply with
// fewer bytes leaves the missing values at 00.
bool CDialogConfigTab4::FillRegisterTable() {
  unsigned char byGsensorData[kRegisterBuffer] = {};
  if (GetGsensorData(0, byGsensorData, 1) != RESULT_OK) return false;
  AddTableRow(QStringLiteral("0"), 0, RegisterText(byGsensorData[0]));
  AddTableRow(QStringLiteral("1~28"), 1, QString());

  std::fill(std::begin(byGsensorData), std::end(byGsensorData), 0);
  if (GetGsensorData(kFirstGsensorBlockRegister, byGsensorData, kGsensorBlockRegisters) != RESULT_OK) return false;
  for (int i = 0; i < kGsensorBlockRegisters; ++i) {
    AddTableRow(QString::asprintf("%d", kFirstGsensorBlockRegister + i), i + 2, RegisterText(byGsensorData[i]));
  }
  return true;
}

void CDialogConfigTab4::AddTableRow(const QString& number, int row, const QString& value) {
  const GsensorRegisterRow& texts = kGsensorRegisterRows[row];
  new QTreeWidgetItem(ControlAs<QTreeWidget>(kRegisterTable),
                      {number, QString::fromLatin1(texts.name), QString::fromLatin1(texts.type), value,
                       QString::fromLatin1(texts.description)});
}

// Registers 50 to 55: X, Y and Z, each low byte first. A failed read leaves
// the last numbers shown.
void CDialogConfigTab4::Poll() {
  unsigned char byGsensorData[kAxisBytes + 1] = {};
  if (GetGsensorData(kFirstAxisRegister, byGsensorData, kAxisBytes) != RESULT_OK) return;
  for (int axis = 0; axis < 3; ++axis) {
    SetText(kAxisFields[axis],
            QString::asprintf("%d", SignedWord(byGsensorData[2 * axis], byGsensorData[2 * axis + 1])));
  }
}
