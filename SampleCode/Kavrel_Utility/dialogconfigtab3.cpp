#include "dialogconfigtab3.h"

#include <QLineEdit>

#include "Kavrel.h"

using namespace kavrel::ui;

namespace {

// Reads, in the order of the refresh sequence.
enum ReadIndex : int { kReadStartupShutdown, kReadPowerType, kReadDelayTimes, kReadAlarmTimer, kReadRtcStatus };

// Startup and shutdown voltage of a 12 V system, then of a 24 V system; the
// headings above the field and the selector name the columns.
const QStringList kVoltagePairTexts = {
    "11.5V  10.5V    23.0V   21.0V",
    "12.0V  11.0V    24.0V   22.0V",
    "12.5V  11.0V    25.0V   22.0V",
    "12.5V  11.5V    25.0V   23.0V",
};
const char* const kVoltageHeading = "      12V       /     24V";
const char* const kStartupShutdownHeading = "Startup/Shutdown Startup/Shutdown";

const QStringList kPowerTypeTexts = {"9~36V(default)", "Reserved(9~36)", "24V", "12V"};

// The delay selectors' items and the fields' texts of the same codes differ.
const QStringList kPowerOffDelayItems = {"20 Sec",  "1 Min",  "5 Mins",  "10 Mins",
                                         "30 Mins", "1 Hour", "6 Hours", "18 Hours"};
const QStringList kPowerOffDelayTexts = {"20 sec",  "1 Min",  "5 Mins",  "10 Mins",
                                         "30 Mins", "1 Hour", "6 Hours", "18 Hours"};
const QStringList kPowerOnDelayItems = {"10 Sec",  "30 Sec",  "1Min",    "5 Mins",
                                        "10 Mins", "15 Mins", "30 Mins", "1 Hour"};
const QStringList kPowerOnDelayTexts = {"10 sec",  "30 sec",  "1 Min",   "5 Mins",
                                        "10 Mins", "15 Mins", "30 Mins", "1 Hour"};

const QStringList kEnableTexts = {"Disable", "Enable"};

constexpr int kHours = 24;
constexpr int kMinutes = 60;
constexpr int kSeconds = 60;

constexpr int kVoltageLevelField = 1001;
constexpr int kWakeUpHour = 1021;
constexpr int kWakeUpMinute = 1023;
constexpr int kWakeUpSecond = 1025;

// Items 0, 1, ... count - 1: the selected index is the number itself.
QStringList NumberItems(int count) {
  QStringList items;
  for (int n = 0; n < count; ++n) items << QString::number(n);
  return items;
}

Layout PageLayout() {
  return {
      {"Low Battery Voltage Protection", 0,
       {{Empty(), Label(kVoltageHeading), Label(kVoltageHeading)},
        {Empty(), Label(kStartupShutdownHeading), Label(kStartupShutdownHeading)},
        {Label("Voltage Level :"), Field(kVoltageLevelField), Selector(1013), Button(1002, "Set")}}},
      {"Power Type", 0, {{Label("Power Type :"), Field(1004), Empty(), Button(1003, "Get")}}},
      {"Delay On/Off Timer", 1,
       {{Label("Delay Off :"), Field(1005), Selector(1014), Button(1036, "Set").Rows(4)},
        {Label("Delay On :"), Field(1006), Selector(1015)},
        {Label("Power Off Timer :"), Field(1007), Selector(1016)},
        {Label("Power On Timer :"), Field(1008), Selector(1017)}}},
      {"RTC Wake Up Timer", 1,
       {{Label("Function :").Columns(2), Field(1009), Selector(1019), Button(1037, "Set")},
        {Label("Timer Setting :"), Label("Hour :"), Field(1010), Selector(kWakeUpHour), Button(1038, "Set").Rows(3)},
        {Empty(), Label("Min :"), Field(1011), Selector(kWakeUpMinute)},
        {Empty(), Label("Sec :"), Field(1012), Selector(kWakeUpSecond)}}},
  };
}

}  // namespace

CDialogConfigTab3::CDialogConfigTab3(const PageContext& context, QWidget* parent) : CConfigPage(context, parent) {
  const ValueText enable = Table(kEnableTexts);
  const ValueText number = Format("%d");
  PageTables tables;
  tables.layout = PageLayout();
  tables.selectors = {
      {1013, kVoltagePairTexts, 0},
      {1014, kEnableTexts, 0},
      {1016, kPowerOffDelayItems, 0},
      {1015, kEnableTexts, 0},
      {1017, kPowerOnDelayItems, 0},
      {kWakeUpHour, NumberItems(kHours), 0},
      {kWakeUpMinute, NumberItems(kMinutes), 0},
      {kWakeUpSecond, NumberItems(kSeconds), 0},
      {1019, kEnableTexts, 0},
  };
  tables.reads = {
      {Ask(GetStartupShutdownOption), {Show(kVoltageLevelField, 0, Table(kVoltagePairTexts))}},
      {Ask(GetPowerType), {Show(1004, 0, Table(kPowerTypeTexts))}},
      {Ask(GetDelayTimeOption),
       {Show(1007, 0, Table(kPowerOffDelayTexts)), Show(1008, 1, Table(kPowerOnDelayTexts)), Show(1005, 2, enable),
        Show(1006, 3, enable)}},
      {Ask(GetAlarmTimer), {Show(1010, 0, number), Show(1011, 1, number), Show(1012, 2, number)}},
      {Ask(GetRTCStatus), {Show(1009, 0, enable)}},
  };
  tables.settings = {
      {1002, Send(SetStartupShutdownOption, Sel(1013)), "Set Startup Shutdown Option Success.",
       "Set Startup Shutdown Option Failed!!!", kReadStartupShutdown},
      // Each delay code goes with its enable, unlike the order of the read.
      {1036, Send(SetDelayTimeOption, Sel(1016), Sel(1014), Sel(1017), Sel(1015)), "Set Delay Time Option Success.",
       "Set Delay Time Option Failed!!!", kReadDelayTimes},
      {1037, Send(SetRTCControl, Sel(1019)), "Set RTC Control Success.", "Set RTC Control Failed!!!", kReadRtcStatus},
  };
  tables.readButtons = {{1003, kReadPowerType}};
  tables.actions = {{1038, [this] { SetWakeUpTime(); }}};
  tables.timing = {100};
  Declare(std::move(tables));
  if (auto* voltageLevel = ControlAs<QLineEdit>(kVoltageLevelField)) voltageLevel->setAlignment(Qt::AlignCenter);
}

// The wake-up time counts on the controller's clock, so that clock is set
// first; when it cannot be set, the wake-up time is not sent.
void CDialogConfigTab3::SetWakeUpTime() {
  const LocalTime sysTime = services().clock.Now();
  if (SetRTCTimer(sysTime.hour, sysTime.minute, sysTime.second) != RESULT_OK) {
    SetStatusText(QStringLiteral("Set RTC Timer Failed!!!"));
    return;
  }
  if (SetAlarmTimer(SelectedIndex(kWakeUpHour), SelectedIndex(kWakeUpMinute), SelectedIndex(kWakeUpSecond)) !=
      RESULT_OK) {
    SetStatusText(QStringLiteral("Set Alarm Timer Failed!!!"));
    return;
  }
  SetStatusText(QStringLiteral("Set Alarm Timer Success."));
  RunRead(kReadAlarmTimer);
}
