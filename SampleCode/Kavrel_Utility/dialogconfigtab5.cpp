#include "dialogconfigtab5.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <iterator>

#include "Kavrel.h"
#include "callback_target.h"

using namespace kavrel::ui;

namespace {

enum ReadIndex {
  kReadMcuVersion,
  kReadHwVersion,
  kReadIgnition,
  kReadInputVoltage,
  kReadMdo,
  kReadPowerMode,
  kReadThreshold,
  kReadBatteryStatus,
  kReadBatteryVoltage,
  kReadTemperature,
  kReadCapacity,
  kReadDelayTime,
  kReadDelayCounting,
};

constexpr int kMcuVersion = 1001;
constexpr int kIgnition = 1004;
constexpr int kHwVersion = 1005;
constexpr int kInputVoltage = 1006;
constexpr int kThreshold = 1007;
constexpr int kPowerMode = 1008;
constexpr int kMdo1 = 1009;
constexpr int kMdo2 = 1010;
constexpr int kBatteryVoltage = 1012;
constexpr int kTemperature = 1018;
constexpr int kCapacity = 1020;
constexpr int kDelayTime = 1022;
constexpr int kDelayCounting = 1024;
constexpr int kMdo1Selector = 1013;
constexpr int kMdo2Selector = 1014;
constexpr int kDelaySelector = 1015;

constexpr int kSystemUpdateButton = 1002;
constexpr int kMdoSetButton = 1003;
constexpr int kBatteryUpdateButton = 1036;
constexpr int kDelaySetButton = 1037;
constexpr int kSaveButton = 1039;

constexpr const char* kNoBattery = "N/A";
// Above the threshold field, whose text they explain column by column.
constexpr const char* kThresholdHeadings[] = {"12V       /     24V", "High / Low       High / Low"};
constexpr int kStepMs = 100;
constexpr int kPollMs = 500;
constexpr int kUpdatePauseMs = 50;

struct EventText {
  int bit;
  int field;
  const char* text;
};
constexpr EventText kEventTexts[] = {
    {0x01, 1026, "Low Backup Battery"},
    {0x02, 1029, "Over Temperature"},
    {0x04, 1028, "Under Temperature"},
    {0x08, 1030, "Vin Lost"},
};

// An "Update" button: the fields it empties and the reads that refill them.
struct GroupUpdate {
  int button;
  bool emptiesStatus;
  std::vector<int> fields;
  std::vector<int> reads;
};
const GroupUpdate kGroupUpdates[] = {
    {kSystemUpdateButton, true,
     {kMcuVersion, kHwVersion, kIgnition, kInputVoltage, kPowerMode, kThreshold},
     {kReadMcuVersion, kReadHwVersion, kReadIgnition, kReadInputVoltage, kReadPowerMode, kReadThreshold}},
    {kBatteryUpdateButton, false,
     {CDialogConfigTab5::kBatteryStatus, kBatteryVoltage, kTemperature, kCapacity, kDelayCounting},
     {kReadBatteryStatus, kReadBatteryVoltage, kReadTemperature, kReadCapacity, kReadDelayTime, kReadDelayCounting}},
};

// The values that change while the module runs, polled in this order.
constexpr int kPolledReads[] = {kReadInputVoltage, kReadBatteryStatus, kReadBatteryVoltage,
                                kReadTemperature,  kReadCapacity,      kReadDelayCounting};

const QStringList kDelayTimes = {"5 Mins", "10 Mins", "15 Mins", "20 Mins", "30 Mins", "45 Mins"};

QString Level(int value) { return QString::fromLatin1(value == 0 ? "Low" : "High"); }

QString Temperature(int value) { return QString::asprintf("%d\u00B0C", value); }

// Outlives every page: callbacks may still run while the program ends.
CallbackTarget<CDialogConfigTab5>& BatteryPage() {
  static auto* target = new CallbackTarget<CDialogConfigTab5>;
  return *target;
}

}  // namespace

CDialogConfigTab5::CDialogConfigTab5(const PageContext& context, QWidget* parent) : CConfigPage(context, parent) {
  const QStringList levels = {"Low", "High"};
  PageTables tables;
  tables.layout = {
      {"System", 0,
       {{Label("MCU Version :"), Field(kMcuVersion), Button(kSystemUpdateButton, "Update")},
        {Label("Ignition :"), Field(kIgnition)},
        {Label("HW Version :"), Field(kHwVersion)},
        {Label("Input Voltage :"), Field(kInputVoltage)},
        {Empty(), Label(kThresholdHeadings[0])},
        {Empty(), Label(kThresholdHeadings[1])},
        {Label("Threshold Setting :"), Field(kThreshold)},
        {Label("Battery Power Mode :"), Field(kPowerMode)}}},
      {"MDO", 0,
       {{Label("MDO 1 :"), Field(kMdo1), Selector(kMdo1Selector), Button(kMdoSetButton, "Set").Rows(2)},
        {Label("MDO 2 :"), Field(kMdo2), Selector(kMdo2Selector)}}},
      {"Battery", 1,
       {{Label("Status :"), Field(kBatteryStatus), Empty(), Button(kBatteryUpdateButton, "Update")},
        {Label("Voltage :"), Field(kBatteryVoltage)},
        {Label("Temperature :"), Field(kTemperature)},
        {Label("Capacity :"), Field(kCapacity)},
        {Label("Delay Time :"), Field(kDelayTime), Selector(kDelaySelector), Button(kDelaySetButton, "Set")},
        {Label("Delay Time Counting :"), Field(kDelayCounting)}}},
      {"Event", 1,
       {{Field(kEventTexts[0].field), Field(kEventTexts[2].field), Button(kClearButton, "Clear").Rows(2)},
        {Field(kEventTexts[1].field), Field(kEventTexts[3].field)}}},
      {"", 1,
       {{Label("Remark : The ExBat APIs are used for Pelmark which connect to 2x4 Double Row 8 Pin Connector "
               "socket.")
             .Columns(2)},
        {Empty(), Button(kSaveButton, "Save")}}},
  };
  tables.selectors = {{kMdo1Selector, levels, 0}, {kMdo2Selector, levels, 0}, {kDelaySelector, kDelayTimes, 0}};
  tables.reads = {
      {Ask(ExBat_GetMCUVersion), {Show(kMcuVersion, 0, Format("PMK_R%02d"))}},
      {Ask(ExBat_GetHWVersion), {Show(kHwVersion, 0, Letter())}},
      {Ask(ExBat_GetIgnitionStatus), {Show(kIgnition, 0, Table({"OFF", "ON"}))}},
      {Ask(ExBat_GetSupplyVoltage), {Show(kInputVoltage, 0, Volts())}},
      {Ask(ExBat_GetMDOStatus), {Show(kMdo1, 0, Level), Show(kMdo2, 1, Level)}},
      {Ask(ExBat_GetPowerType), {Show(kPowerMode, 0, Table({"12V", "24V"}))}},
      {Ask(ExBat_GetPowerRange),
       {Show(kThreshold, 0, Table({"12.5V  11.5V  /  25.0V   23.0V", "13.0V  12.0V  /  26.0V   24.0V"}))}},
      {Ask(ExBat_GetBackupBatteryStatus),
       {Show(kBatteryStatus, 0,
             Table({kNoBattery, "Charge Finish.", "Charge Now.", "Discharge Now.", "Charge Stop.", "Idle."}))}},
      {Ask(ExBat_GetSmartBatteryVoltage), {Show(kBatteryVoltage, 0, Volts())}},
      {Ask(ExBat_GetSmartBatteryTemperature), {Show(kTemperature, 0, Temperature)}},
      {Ask(ExBat_GetSmartBatteryCapacity), {Show(kCapacity, 0, Format("%d %%"))}},
      {Ask(ExBat_GetDelayTimeStatus), {Show(kDelayTime, 0, Table(kDelayTimes))}},
      {Ask(ExBat_GetDelayTimeNow), {Show(kDelayCounting, 0, Format("%d Sec"))}},
  };
  tables.settings = {
      {kMdoSetButton, Send(ExBat_SetMDOControl, Sel(kMdo1Selector), Sel(kMdo2Selector)), "Set MCU GPO Success.",
       "Set MCU GPO Failed!!!", kReadMdo},
      {kDelaySetButton, Send(ExBat_SetDelayTimeControl, Sel(kDelaySelector)), "Set Delay Time Control Success.",
       "Set Delay Time Control Failed!!!", kReadDelayTime},
      {kSaveButton, Send(ExBat_SetFlashUpdate), "Update Flash Success.", "Update Flash Failed!!!"},
  };
  for (size_t group = 0; group < std::size(kGroupUpdates); ++group) {
    tables.actions.push_back({kGroupUpdates[group].button, [this, group] { UpdateGroup(group); }});
  }
  tables.actions.push_back({kClearButton, [this] { ClearEvents(); }});
  tables.timing = {kStepMs, kPollMs};
  Declare(std::move(tables));
  CentreThresholdTexts();
  SetUpEventFields();
  BatteryPage().Attach(*this, m_handoff);
  ExBat_RegisterBatteryCallBackFunction(&CDialogConfigTab5::OnBatteryEvent);
}

CDialogConfigTab5::~CDialogConfigTab5() { BatteryPage().Detach(*this, m_handoff); }

void CDialogConfigTab5::CentreThresholdTexts() {
  ControlAs<QLineEdit>(kThreshold)->setAlignment(Qt::AlignCenter);
  for (QLabel* label : findChildren<QLabel*>()) {
    for (const char* heading : kThresholdHeadings) {
      if (label->text() == QLatin1String(heading)) label->setAlignment(Qt::AlignCenter);
    }
  }
}

void CDialogConfigTab5::SetUpEventFields() {
  for (const EventText& event : kEventTexts) {
    SetText(event.field, QString::fromLatin1(event.text));
    QWidget* field = Control(event.field);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, QColor(255, 0, 0));
    field->setPalette(palette);
  }
  ClearEvents();
}

void CDialogConfigTab5::StartRefresh() {
  if (TakeFirstShow()) ProbeModule();
  m_bPollStopped = false;
}

// Without a module answering, the page shows only that, and it is not asked
// again.
void CDialogConfigTab5::ProbeModule() {
  int nBatteryStatus = 0;
  if (ExBat_GetBackupBatteryStatus(&nBatteryStatus) == RESULT_OK) {
    StartSequence();
  } else {
    SetText(kBatteryStatus, QString::fromLatin1(kNoBattery));
  }
}

void CDialogConfigTab5::OnSequenceEnd() { StartPolling(kPollMs); }

// A module that stops answering would block the window for a time-out on
// every tick, so a failed read stops the polling until the page is shown again.
void CDialogConfigTab5::Poll() {
  if (m_bPollStopped) return;
  const int read = kPolledReads[m_nPollCount++ % std::size(kPolledReads)];
  m_bPollStopped = !RunRead(read);
}

void CDialogConfigTab5::UpdateGroup(size_t group) {
  const GroupUpdate& update = kGroupUpdates[group];
  if (update.emptiesStatus) SetStatusText(QString());
  for (int field : update.fields) SetText(field, QString());
  repaint();
  RunReads(update.reads, kUpdatePauseMs);
}

void CDialogConfigTab5::ShowEvents(int nEvent) {
  for (const EventText& event : kEventTexts) {
    if (nEvent & event.bit) ShowControl(event.field, true);
  }
  if (nEvent != 0) ShowControl(kClearButton, true);
}

void CDialogConfigTab5::ClearEvents() {
  for (const EventText& event : kEventTexts) ShowControl(event.field, false);
  ShowControl(kClearButton, false);
}

void CDialogConfigTab5::OnBatteryEvent(int nEvent) {
  BatteryPage().RunNow([nEvent](CDialogConfigTab5& page) { page.ShowEvents(nEvent); });
}
