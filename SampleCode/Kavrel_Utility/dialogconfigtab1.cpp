// SPDX-License-Identifier: MIT
#include "dialogconfigtab1.h"

#include <cstring>
#include <iterator>

#include "Kavrel.h"
#include "catalogue_read.h"

using namespace kavrel::ui;

namespace {

// Reads, in the order of the refresh sequence.
enum ReadIndex : int {
  // Each enumerator has to equal the position of its read in the constructor's tables.reads,
  // because settings, polling phases and the sequence find a read by that number alone. A read
  // added or moved there needs the same change here, or a button would refresh the wrong fields.
  kReadMcuVersion,
  kReadIgnition,
  kReadVoltage,
  kReadFrequency,
  kReadWwan,
  kReadWiFi,
  kReadBluetooth,
  kReadSimCard0,  // one read per WWAN module, 0 to 3
  // The 4 stands for the rows of kSimRows: the SIM reads take positions 7 to 10, so this one is
  // 11. A fifth row would need a 5 here.
  kReadSlotModes = kReadSimCard0 + 4,
};

using C = CDialogConfigTab1;
namespace formats = kavrel::vocabulary::formats;

// Positions in the selectors' item lists, used below as initial selections.
constexpr int kEnable = 1;
constexpr int kSimCard1 = 0;
// These two serve both as positions in the slot-mode selectors and as the modes that
// ShowSlotRows() compares with what the controller returned, so both uses must keep the same
// numbering.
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

// Row order carries meaning: row i sends module i when set and reads catalogue module i + 1, so
// swapping two rows would make their buttons act on each other's module.
constexpr SimRow kSimRows[] = {
    {"WWAN 1 :", 0, C::kSim1, C::kSim1Selector, C::kSim1Set},
    {"WWAN 2 :", 0, C::kSim2, C::kSim2Selector, C::kSim2Set},
    {"WWAN 3 :", 0, C::kSim3, C::kSim3Selector, C::kSim3Set},
    {"WWAN 4 :", C::kSim4Label, C::kSim4, C::kSim4Selector, C::kSim4Set},
};

// The rows that a slot's mode shows (PCIE) or hides (SATA): the slot's
// position in the "pcie" item's values and the row's controls.
struct SlotRows {
  int slot;
  std::vector<int> controls;
};

// Slot 0 is CN3, which carries WiFi and Bluetooth; slot 1 is CN4, which carries WWAN 4 and its SIM
// card. The WWAN "Set" button is left out because it also serves the rows that stay visible.
const SlotRows kSlotRows[] = {
    {0,
     {C::kWiFi, C::kWiFiSelector, C::kWiFiLabel, C::kWiFiSet, C::kBluetooth, C::kBluetoothSelector, C::kBluetoothSet,
      C::kBluetoothLabel}},
    {1, {C::kWwan4, C::kWwan4Selector, C::kWwan4Label, C::kSim4, C::kSim4Selector, C::kSim4Set, C::kSim4Label}},
};

// The SIM rows are generated from kSimRows so that their controls match the reads and settings
// built from the same table. Other labels get a number where ShowSlotRows() has to hide them.
Layout PageLayout() {
  std::vector<std::vector<Cell>> simCard;
  for (const SimRow& row : kSimRows) {
    simCard.push_back(
        {Label(row.labelId, row.label), Field(row.field), Selector(row.selector), Button(row.button, "Set")});
  }
  return {
      {"System Information",
       0,
       {{Label("BIOS Version :"), Field(C::kBiosVersion)},
        {Label("MCU Version :"), Field(C::kMcuVersion)},
        {Label("Ignition :"), Field(C::kIgnition)},
        {Label("Input Voltage :"), Field(C::kInputVoltage)},
        {Label("Frequency-In :"), Field(C::kInputFrequency)}}},
      {"WWAN",
       0,
       {{Label("WWAN 1 :"), Field(C::kWwan1), Selector(C::kWwan1Selector), Button(C::kWwanSet, "Set").Rows(5)},
        {Label("WWAN Wakeup 1 :"), Field(C::kWwanWakeup1), Selector(C::kWwanWakeup1Selector)},
        {Label("WWAN 2 :"), Field(C::kWwan2), Selector(C::kWwan2Selector)},
        {Label("WWAN 3 :"), Field(C::kWwan3), Selector(C::kWwan3Selector)},
        {Label(C::kWwan4Label, "WWAN 4 (CN4) :"), Field(C::kWwan4), Selector(C::kWwan4Selector)}}},
      {"Mini PCIe Type",
       1,
       {{Label("PCIE5 (CN3) :"), Field(C::kSlotCn3), Selector(C::kSlotCn3Selector), Button(C::kSlotSet, "Set").Rows(2)},
        {Label("PCIE4 (CN4) :"), Field(C::kSlotCn4), Selector(C::kSlotCn4Selector)}}},
      {"WiFi",
       1,
       {{Label(C::kWiFiLabel, "WiFi (CN3) :"), Field(C::kWiFi), Selector(C::kWiFiSelector),
         Button(C::kWiFiSet, "Set")}}},
      {"Bluetooth",
       1,
       {{Label(C::kBluetoothLabel, "BT (CN3) :"), Field(C::kBluetooth), Selector(C::kBluetoothSelector),
         Button(C::kBluetoothSet, "Set")}}},
      {"SIM Card", 1, simCard},
  };
}

// A selected index is sent to the library as it stands, so the order of the items in a list is
// part of the protocol, not just of the display.
std::vector<SelectorItems> Selectors() {
  const TextList enable = Items(formats::kEnable);
  std::vector<SelectorItems> selectors = {
      {C::kWwan1Selector, enable, kEnable},     {C::kWwanWakeup1Selector, enable, 0},
      {C::kWwan2Selector, enable, kEnable},     {C::kWwan3Selector, enable, kEnable},
      {C::kWwan4Selector, enable, kEnable},     {C::kWiFiSelector, enable, kEnable},
      {C::kBluetoothSelector, enable, kEnable},
  };
  for (const SimRow& row : kSimRows) selectors.push_back({row.selector, Items(formats::kSimCard), kSimCard1});
  selectors.push_back({C::kSlotCn3Selector, Items(formats::kSlotMode), kPcie});
  selectors.push_back({C::kSlotCn4Selector, Items(formats::kSlotMode), kPcie});
  return selectors;
}

// Send() checks the number of arguments at compile time but not their order: two swapped selectors
// would still compile and would set the wrong radio or slot. The WWAN setting sends all five
// choices together, including WWAN 4 while its row is hidden.
std::vector<Setting> Settings() {
  std::vector<Setting> settings = {
      {C::kWwanSet,
       Send(SetWWANControl, Sel(C::kWwan1Selector), Sel(C::kWwanWakeup1Selector), Sel(C::kWwan2Selector),
            Sel(C::kWwan3Selector), Sel(C::kWwan4Selector)),
       "Set WWAN Control Success.", "Set WWAN Control Failed!!!", kReadWwan},
      // The second argument switches the WiFi module's power, always on.
      {C::kWiFiSet, Send(SetWiFiControl, Sel(C::kWiFiSelector), Fixed(1)), "Set WiFi Control Success.",
       "Set WiFi Control Failed!!!", kReadWiFi},
      {C::kBluetoothSet, Send(SetBTControl, Sel(C::kBluetoothSelector)), "Set BT Control Success.",
       "Set BT Control Failed!!!", kReadBluetooth},
      {C::kSlotSet, Send(SetPCIE_SATA_Mode, Sel(C::kSlotCn3Selector), Sel(C::kSlotCn4Selector)),
       "Set PCIE SATA Mode Success.", "Set PCIE SATA Mode Failed!!!", kReadSlotModes},
  };
  for (int module = 0; module < static_cast<int>(std::size(kSimRows)); ++module) {
    const SimRow& row = kSimRows[module];
    // For module 2 this is the kSim3Set button: it sends SetSIMCardSelect(2, selected index) and
    // on success runs read 7 + 2 = 9, which asks the catalogue for module 3.
    settings.push_back({row.button, Send(SetSIMCardSelect, Fixed(module), Sel(row.selector)),
                        "Set SIM Card Select Success.", "Set SIM Card Select Failed!!!", kReadSimCard0 + module});
  }
  return settings;
}

}  // namespace

CDialogConfigTab1::CDialogConfigTab1(const PageContext& context) : CConfigPage(context) {
  PageTables tables;
  tables.layout = PageLayout();
  tables.selectors = Selectors();
  // The list covers positions 0 to 6; the SIM reads and the slot modes are appended after it, in
  // the order of ReadIndex.
  tables.reads = {
      ReadItem("mcu-version", {ShowField(kMcuVersion, "mcu-version")}),
      ReadItem("ignition", {ShowField(kIgnition, "ignition")}),
      ReadItem("voltage", {ShowField(kInputVoltage, "voltage")}),
      ReadItem("frequency", {ShowField(kInputFrequency, "frequency", "? Hz")}),
      ReadItem("wwan",
               {ShowField(kWwan1, "wwan1").Into(kWwan1Selector),
                ShowField(kWwanWakeup1, "wakeup1").Into(kWwanWakeup1Selector),
                ShowField(kWwan2, "wwan2").Into(kWwan2Selector), ShowField(kWwan3, "wwan3").Into(kWwan3Selector),
                ShowField(kWwan4, "wwan4").Into(kWwan4Selector)}),
      ReadItem("wifi", {ShowField(kWiFi, "wifi").Into(kWiFiSelector)}),
      ReadItem("bt", {ShowField(kBluetooth, "bt").Into(kBluetoothSelector)}),
  };
  // The catalogue counts the modules from 1.
  for (int module = 0; module < static_cast<int>(std::size(kSimRows)); ++module) {
    const SimRow& row = kSimRows[module];
    tables.reads.push_back(ReadItem("sim", module + 1, {ShowField(row.field, "sim").Into(row.selector)}));
  }
  // Appended last to land on kReadSlotModes. The row update runs after a good read, so a failed
  // one leaves the rows as they were; it also runs after the slot "Set" button succeeds, since
  // that setting repeats this read.
  tables.reads.push_back(ReadItem(
      "pcie",
      {ShowField(kSlotCn3, "pcie5").Into(kSlotCn3Selector), ShowField(kSlotCn4, "pcie4").Into(kSlotCn4Selector)},
      [this](const Values& values) { ShowSlotRows(values); }));
  tables.settings = Settings();
  tables.timing = {100};
  // One read per tick, in turn: with a period of 200 ms, each of the three values is renewed about
  // every 600 ms. The same reads are also part of the refresh sequence, as sequenceLength keeps
  // its default.
  tables.polling = {kPollMs, {{kReadIgnition}, {kReadVoltage}, {kReadFrequency}}};
  Declare(std::move(tables));
  // Comes after Declare(), which creates the field this writes to.
  ShowBiosVersion();
}

// Read once: the version comes from the firmware's tables, not the controller.
// A table that names no version string (Wine's, where the host withholds its
// own) gives an empty one, which says no more than a table not read.
void CDialogConfigTab1::ShowBiosVersion() {
  char szBIOS_Ver[32] = {};
  const bool found = Get_BIOS_Version(szBIOS_Ver, sizeof szBIOS_Ver);
  // strnlen stops at the buffer's 32 bytes, so a version that fills it without a terminating zero
  // is not read past the end.
  const std::string version = found ? std::string(szBIOS_Ver, strnlen(szBIOS_Ver, sizeof szBIOS_Ver)) : std::string();
  SetText(kBiosVersion, version.empty() ? "unknown" : version);
}

// A mode outside SATA and PCIE leaves the slot's rows as they are.
void CDialogConfigTab1::ShowSlotRows(const Values& values) {
  for (const SlotRows& rows : kSlotRows) {
    // Slots are judged separately: with values 0 and 1, the eight WiFi and Bluetooth controls are
    // hidden while the seven of WWAN 4 and its SIM card are shown.
    const int mode = values[static_cast<size_t>(rows.slot)];
    if (mode != kSata && mode != kPcie) continue;
    for (int control : rows.controls) ShowControl(control, mode == kPcie);
  }
}

// Polling starts here rather than with the page, so that its reads do not mix with those of the
// refresh sequence. The first tick comes one period later.
void CDialogConfigTab1::OnSequenceEnd() { StartPolling(kPollMs); }
