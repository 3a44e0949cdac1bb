#include "dialogconfigtab2.h"

#include "Kavrel.h"

using namespace kavrel::ui;

namespace {

// Reads, in the order of the refresh sequence.
enum ReadIndex : int { kReadGpo, kReadGpi, kReadLeds, kReadWakeOnLan, kReadExternal12V, kReadWatchdog, kReadGps };

const QStringList kLevelTexts = {"Low", "High"};
const QStringList kLedTexts = {"LED OFF", "LED ON"};
const QStringList kEnableTexts = {"Disable", "Enable"};

constexpr int kHigh = 1;
constexpr int kEnable = 1;

// The watchdog time-out selector lists the seconds it sends: item i is i + 3.
constexpr int kFirstTimeout = 3;
constexpr int kLastTimeout = 255;

QStringList TimeoutItems() {
  QStringList items;
  for (int seconds = kFirstTimeout; seconds <= kLastTimeout; ++seconds) items << QString::number(seconds);
  return items;
}

Layout PageLayout() {
  return {
      {"GPO", 0,
       {{Label("GPO1 :"), Field(1001), Selector(1013), Button(1002, "Set").Rows(4)},
        {Label("GPO2 :"), Field(1004), Selector(1014)},
        {Label("GPO3 :"), Field(1005), Selector(1015)},
        {Label("GPO4 :"), Field(1006), Selector(1016)}}},
      {"GPI", 0,
       {{Label("GPI1 :"), Field(1007), Empty(), Button(1003, "Get").Rows(4)},
        {Label("GPI2 :"), Field(1008)},
        {Label("GPI3 :"), Field(1009)},
        {Label("GPI4 :"), Field(1010)}}},
      {"Wake On LAN", 0, {{Label("Wake On LAN :"), Field(1011), Selector(1017), Button(1036, "Set")}}},
      {"External 12V", 1, {{Label("External 12V :"), Field(1012), Selector(1019), Button(1037, "Set")}}},
      {"WDT", 1,
       {{Label("WDT :"), Field(1018), Selector(1021), Button(1038, "Set WDT")},
        {Label("Time out :"), Field(1028), Selector(1033), Button(1040, "Set WDT timeout")}}},
      {"Programmable LED", 1,
       {{Label("Programmable LED1 :"), Field(1020), Selector(1023), Button(1039, "Set").Rows(4)},
        {Label("Programmable LED2 :"), Field(1022), Selector(1025)},
        {Label("Programmable LED3 :"), Field(1024), Selector(1027)},
        {Label("Programmable LED4 :"), Field(1026), Selector(1032)}}},
      {"GPS", 1, {{Label("GPS :"), Field(1029), Selector(1034), Button(1041, "Set")}}},
  };
}

}  // namespace

CDialogConfigTab2::CDialogConfigTab2(const PageContext& context, QWidget* parent) : CConfigPage(context, parent) {
  const ValueText level = Table(kLevelTexts);
  const ValueText led = Table(kLedTexts);
  const ValueText enable = Table(kEnableTexts);
  PageTables tables;
  tables.layout = PageLayout();
  tables.selectors = {
      {1013, kLevelTexts, kHigh},    {1014, kLevelTexts, kHigh}, {1015, kLevelTexts, kHigh},
      {1016, kLevelTexts, kHigh},    {1023, kLedTexts, 0},       {1025, kLedTexts, 0},
      {1027, kLedTexts, 0},          {1032, kLedTexts, 0},       {1017, kEnableTexts, 0},
      {1019, kEnableTexts, kEnable}, {1021, kEnableTexts, 0},    {1033, TimeoutItems(), 0},
      {1034, kEnableTexts, kEnable},
  };
  tables.reads = {
      {Ask(GetMDOStatus), {Show(1001, 0, level), Show(1004, 1, level), Show(1005, 2, level), Show(1006, 3, level)}},
      {Ask(GetMDIStatus), {Show(1007, 0, level), Show(1008, 1, level), Show(1009, 2, level), Show(1010, 3, level)}},
      {Ask(GetProgramLEDStatus), {Show(1020, 0, led), Show(1022, 1, led), Show(1024, 2, led), Show(1026, 3, led)}},
      {Ask(GetWakeOnLanStatus), {Show(1011, 0, enable)}},
      {Ask(GetExternal12VStatus), {Show(1012, 0, enable)}},
      {Ask(GetWatchdogConfig), {Show(1018, 0, enable), Show(1028, 1, Format("%d Sec"))}},
      {Ask(GetGPSStatus), {Show(1029, 0, enable)}},
  };
  tables.settings = {
      {1002, Send(SetMDOControl, Sel(1013), Sel(1014), Sel(1015), Sel(1016)), "Set MDO Success.", "Set MDO Failed!!!",
       kReadGpo},
      {1036, Send(SetWakeOnLanControl, Sel(1017)), "Set Wake On Lan Success.", "Set Wake On Lan Failed!!!",
       kReadWakeOnLan},
      {1037, Send(SetExternal12VControl, Sel(1019)), "Set External 12V Control Success.",
       "Set External1 2V Control Failed!!!", kReadExternal12V},
      {1038, Send(SetWatchdogControl, Sel(1021)), "Set Watchdog Control Success.", "Set Watchdog Control Failed!!!",
       kReadWatchdog},
      {1039, Send(SetProgramLEDControl, Sel(1023), Sel(1025), Sel(1027), Sel(1032)), "Set Program LED Control Success.",
       "Set Program LED Control Failed!!!", kReadLeds},
      {1040, Send(SetWatchdogTimer, Sel(1033, kFirstTimeout)), "Set Watchdog Timer Success.",
       "Set Watchdog Timer Failed!!!", kReadWatchdog},
      {1041, Send(SetGPSControl, Sel(1034)), "Set GPS Control Success.", "Set GPS Control Failed!!!", kReadGps},
  };
  tables.readButtons = {{1003, kReadGpi}};
  tables.timing = {100};
  Declare(std::move(tables));
}
