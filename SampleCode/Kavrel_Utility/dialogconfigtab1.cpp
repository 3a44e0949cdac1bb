#include "dialogconfigtab1.h"

#include <cstring>
#include <iterator>

#include "Kavrel.h"

using namespace kavrel::ui;

namespace {

// Reads, in the order of the refresh sequence.
enum ReadIndex : int {
  kReadMcuVersion,
  kReadIgnition,
  kReadVoltage,
  kReadFrequency,
  kReadWwan,
  kReadWiFi,
  kReadBluetooth,
  kReadSimCard0,  // one read per WWAN module, 0 to 3
  kReadSlotModes = kReadSimCard0 + 4,
};

// Ignition, input voltage and input frequency, polled in turn.
constexpr int kPolledReads[] = {kReadIgnition, kReadVoltage, kReadFrequency};

const QStringList kEnableTexts = {"Disable", "Enable"};
const QStringList kIgnitionTexts = {"OFF", "ON"};
const QStringList kSimCardTexts = {"SIM Card 1", "SIM Card 2"};
const QStringList kSlotModeTexts = {"SATA", "PCIE"};

constexpr int kEnable = 1;
constexpr int kSimCard1 = 0;
constexpr int kSata = 0;
constexpr int kPcie = 1;

// One "SIM Card" row per WWAN module; the module index is the row's position.
struct SimRow {
  const char* label;
  int labelId;  // 0: a label the page never hides
  int field;
  int selector;
  int button;
};

constexpr SimRow kSimRows[] = {
    {"WWAN 1 :", 0, 1028, 1032, 1040},
    {"WWAN 2 :", 0, 1029, 1033, 1041},
    {"WWAN 3 :", 0, 1030, 1034, 1042},
    {"WWAN 4 :", 1048, 1031, 1035, 1043},
};

// The rows that a slot's mode shows (PCIE) or hides (SATA): the slot's
// position in GetPCIE_SATA_Mode's values and the row's controls.
struct SlotRows {
  int slot;
  std::vector<int> controls;
};

const SlotRows kSlotRows[] = {
    {0, {1022, 1023, 1049, 1003, 1020, 1021, 1036, 1050}},  // CN3: WiFi and Bluetooth
    {1, {1012, 1017, 1047, 1031, 1035, 1043, 1048}},        // CN4: both "WWAN 4" rows
};

Layout PageLayout() {
  std::vector<std::vector<Cell>> simCard;
  for (const SimRow& row : kSimRows) {
    simCard.push_back(
        {Label(row.labelId, row.label), Field(row.field), Selector(row.selector), Button(row.button, "Set")});
  }
  return {
      {"System Information", 0,
       {{Label("BIOS Version :"), Field(1001)},
        {Label("MCU Version :"), Field(1004)},
        {Label("Ignition :"), Field(1005)},
        {Label("Input Voltage :"), Field(1006)},
        {Label("Frequency-In :"), Field(1007)}}},
      {"WWAN", 0,
       {{Label("WWAN 1 :"), Field(1008), Selector(1013), Button(1002, "Set").Rows(5)},
        {Label("WWAN Wakeup 1 :"), Field(1009), Selector(1014)},
        {Label("WWAN 2 :"), Field(1010), Selector(1015)},
        {Label("WWAN 3 :"), Field(1011), Selector(1016)},
        {Label(1047, "WWAN 4 (CN4) :"), Field(1012), Selector(1017)}}},
      {"Mini PCIe Type", 1,
       {{Label("PCIE5 (CN3) :"), Field(1024), Selector(1025), Button(1038, "Set").Rows(2)},
        {Label("PCIE4 (CN4) :"), Field(1026), Selector(1027)}}},
      {"WiFi", 1, {{Label(1049, "WiFi (CN3) :"), Field(1022), Selector(1023), Button(1003, "Set")}}},
      {"Bluetooth", 1, {{Label(1050, "BT (CN3) :"), Field(1020), Selector(1021), Button(1036, "Set")}}},
      {"SIM Card", 1, simCard},
  };
}

std::vector<SelectorItems> Selectors() {
  std::vector<SelectorItems> selectors = {
      {1013, kEnableTexts, kEnable}, {1014, kEnableTexts, 0},       {1015, kEnableTexts, kEnable},
      {1016, kEnableTexts, kEnable}, {1017, kEnableTexts, kEnable}, {1023, kEnableTexts, kEnable},
      {1021, kEnableTexts, kEnable},
  };
  for (const SimRow& row : kSimRows) selectors.push_back({row.selector, kSimCardTexts, kSimCard1});
  selectors.push_back({1025, kSlotModeTexts, kPcie});
  selectors.push_back({1027, kSlotModeTexts, kPcie});
  return selectors;
}

std::vector<Setting> Settings() {
  std::vector<Setting> settings = {
      {1002, Send(SetWWANControl, Sel(1013), Sel(1014), Sel(1015), Sel(1016), Sel(1017)), "Set WWAN Control Success.",
       "Set WWAN Control Failed!!!", kReadWwan},
      // The second argument switches the WiFi module's power, always on.
      {1003, Send(SetWiFiControl, Sel(1023), Fixed(1)), "Set WiFi Control Success.", "Set WiFi Control Failed!!!",
       kReadWiFi},
      {1036, Send(SetBTControl, Sel(1021)), "Set BT Control Success.", "Set BT Control Failed!!!", kReadBluetooth},
      {1038, Send(SetPCIE_SATA_Mode, Sel(1025), Sel(1027)), "Set PCIE SATA Mode Success.",
       "Set PCIE SATA Mode Failed!!!", kReadSlotModes},
  };
  for (int module = 0; module < static_cast<int>(std::size(kSimRows)); ++module) {
    const SimRow& row = kSimRows[module];
    settings.push_back({row.button, Send(SetSIMCardSelect, Fixed(module), Sel(row.selector)),
                        "Set SIM Card Select Success.", "Set SIM Card Select Failed!!!", kReadSimCard0 + module});
  }
  return settings;
}

}  // namespace

CDialogConfigTab1::CDialogConfigTab1(const PageContext& context, QWidget* parent) : CConfigPage(context, parent) {
  const ValueText enable = Table(kEnableTexts);
  PageTables tables;
  tables.layout = PageLayout();
  tables.selectors = Selectors();
  tables.reads = {
      {Ask(GetMCUVersion), {Show(1004, 0, Format("KRL4N%02d"))}},
      {Ask(GetIgnitionStatus), {Show(1005, 0, Table(kIgnitionTexts))}},
      {Ask(GetSupplyVoltage), {Show(1006, 0, Volts())}},
      {Ask(GetInputFrequency), {Show(1007, 0, Format("%d Hz"), "? Hz")}},
      {Ask(GetWWANStatus),
       {Show(1008, 0, enable), Show(1009, 1, enable), Show(1010, 2, enable), Show(1011, 3, enable),
        Show(1012, 4, enable)}},
      {Ask(GetWiFiStatus), {Show(1022, 0, enable)}},
      {Ask(GetBTStatus), {Show(1020, 0, enable)}},
  };
  for (int module = 0; module < static_cast<int>(std::size(kSimRows)); ++module) {
    tables.reads.push_back({Ask(GetSIMCardStatus, module), {Show(kSimRows[module].field, 0, Table(kSimCardTexts))}});
  }
  tables.reads.push_back({Ask(GetPCIE_SATA_Mode),
                          {Show(1024, 0, Table(kSlotModeTexts)), Show(1026, 1, Table(kSlotModeTexts))},
                          [this](const Values& values) { ShowSlotRows(values); }});
  tables.settings = Settings();
  tables.timing = {100, kPollMs};
  Declare(std::move(tables));
  ShowBiosVersion();
}

// Read once: the version comes from the firmware's tables, not the controller.
void CDialogConfigTab1::ShowBiosVersion() {
  char szBIOS_Ver[32] = {};
  const bool found = Get_BIOS_Version(szBIOS_Ver, sizeof szBIOS_Ver);
  SetText(1001, found ? QString::fromLatin1(szBIOS_Ver, static_cast<int>(strnlen(szBIOS_Ver, sizeof szBIOS_Ver)))
                      : QStringLiteral("unknown"));
}

// A mode outside SATA and PCIE leaves the slot's rows as they are.
void CDialogConfigTab1::ShowSlotRows(const Values& values) {
  for (const SlotRows& rows : kSlotRows) {
    const int mode = values[static_cast<size_t>(rows.slot)];
    if (mode != kSata && mode != kPcie) continue;
    for (int control : rows.controls) ShowControl(control, mode == kPcie);
  }
}

void CDialogConfigTab1::OnSequenceEnd() { StartPolling(kPollMs); }

void CDialogConfigTab1::Poll() {
  if (m_bPollPaused) return;
  const int read = kPolledReads[m_nPollCount++ % std::size(kPolledReads)];
  if (!RunRead(read)) m_bPollPaused = true;
}

void CDialogConfigTab1::showEvent(QShowEvent* event) {
  m_bPollPaused = false;
  CConfigPage::showEvent(event);
}
