// SPDX-License-Identifier: MIT
#include "dialogconfigtab5.h"

#include <iterator>

#include "Kavrel.h"
#include "callback_target.h"
#include "catalogue_read.h"
#include "dialogconfigtab7.h"
#include "event_bits.h"

using namespace kavrel::ui;

namespace {

// These are positions in the constructor's list of reads, and the groups, settings and polling
// refer to reads by them. The two orders have to change together. No sequence length is set on
// this page.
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

using C = CDialogConfigTab5;
namespace vocab = kavrel::vocabulary;
namespace formats = kavrel::vocabulary::formats;

constexpr const char* kNoBattery = "N/A";
// Above the threshold field, whose text they explain column by column.
constexpr const char* kThresholdHeadings[] = {"12V       /     24V", "High / Low       High / Low"};
constexpr int kStepMs = 100;
constexpr int kPollMs = 500;
constexpr int kUpdatePauseMs = 50;

// The field of each event bit, in the order of the vocabulary's texts.
constexpr int kEventFields[std::size(vocab::kBatteryAlarmBits)] = {C::kLowBackupBattery, C::kOverTemperature,
                                                            C::kUnderTemperature, C::kVinLost};

// An "Update" button: the fields it empties and the reads that refill them.
struct GroupUpdate {
  int button;
  // Whether the button also blanks the status text before its reads start.
  bool emptiesStatus;
  std::vector<int> fields;
  std::vector<int> reads;
};
// The MDO levels belong to neither group. The delay time is read with the battery group, but its
// field is not emptied, so the old text stays until the read replaces it.
const GroupUpdate kGroupUpdates[] = {
    {C::kSystemUpdate,
     true,
     {C::kMcuVersion, C::kHwVersion, C::kIgnition, C::kInputVoltage, C::kPowerMode, C::kThreshold},
     {kReadMcuVersion, kReadHwVersion, kReadIgnition, kReadInputVoltage, kReadPowerMode, kReadThreshold}},
    {C::kBatteryUpdate,
     false,
     {C::kBatteryStatus, C::kBatteryVoltage, C::kTemperature, C::kCapacity, C::kDelayCounting},
     {kReadBatteryStatus, kReadBatteryVoltage, kReadTemperature, kReadCapacity, kReadDelayTime, kReadDelayCounting}},
};

// Outlives every page: callbacks may still run while the program ends.
CallbackTarget<CDialogConfigTab5>& BatteryPage() {
  // Allocated once and never deleted, so no destructor runs at program exit while a library thread
  // may still be using it.
  static auto* target = new CallbackTarget<CDialogConfigTab5>;
  return *target;
}

}  // namespace

// Builds the tables, then prepares the event fields, and only at the end opens the page to battery
// events. That order matters, because an event may arrive as soon as the callback is registered.
CDialogConfigTab5::CDialogConfigTab5(const PageContext& context) : CConfigPage(context) {
  PageTables tables;
  tables.layout = {
      {"System",
       0,
       {{Label("MCU Version :"), Field(kMcuVersion), Button(kSystemUpdate, "Update").Named("Update System")},
        {Label("Ignition :"), Field(kIgnition)},
        {Label("HW Version :"), Field(kHwVersion)},
        {Label("Input Voltage :"), Field(kInputVoltage)},
        {Empty(), Label(kThresholdHeadings[0]).Centred()},
        {Empty(), Label(kThresholdHeadings[1]).Centred()},
        {Label("Threshold Setting :"), Field(kThreshold).Centred()},
        {Label("Battery Power Mode :"), Field(kPowerMode)}}},
      {"MDO",
       0,
       {{Label("MDO 1 :"), Field(kMdo1), Selector(kMdo1Selector), Button(kMdoSet, "Set").Rows(2)},
        {Label("MDO 2 :"), Field(kMdo2), Selector(kMdo2Selector)}}},
      {"Battery",
       1,
       {{Label("Status :"), Field(kBatteryStatus), Empty(), Button(kBatteryUpdate, "Update").Named("Update Battery")},
        {Label("Voltage :"), Field(kBatteryVoltage)},
        {Label("Temperature :"), Field(kTemperature)},
        {Label("Capacity :"), Field(kCapacity)},
        {Label("Delay Time :"), Field(kDelayTime), Selector(kDelaySelector), Button(kDelaySet, "Set")},
        {Label("Delay Time Counting :"), Field(kDelayCounting)}}},
      {"Event",
       1,
       {{Field(kLowBackupBattery).Named("Low Backup Battery event").Warning(),
         Field(kUnderTemperature).Named("Under Temperature event").Warning(), Button(kClearButton, "Clear").Rows(2)},
        {Field(kOverTemperature).Named("Over Temperature event").Warning(),
         Field(kVinLost).Named("Vin Lost event").Warning()}}},
      {"",
       1,
       {{Label("Remark : The ExBat APIs are used for Pelmark which connect to 2x4 Double Row 8 Pin Connector "
               "socket.")
             .Wrapping()
             .Columns(2)},
        {Empty(), Button(kSaveButton, "Save").Named("Save to the battery module")}}},
  };
  const TextList levels = Items(formats::kLevel);
  tables.selectors = {
      {kMdo1Selector, levels, 0}, {kMdo2Selector, levels, 0}, {kDelaySelector, Items(formats::kBatteryDelay), 0}};
  // The entries follow ReadIndex. Reads that end in Into name a selector as well as a field: the
  // two MDO levels and the delay time.
  tables.reads = {
      ReadItem("battery.mcu-version", {ShowField(kMcuVersion, "mcu-version")}),
      ReadItem("battery.hw-version", {ShowField(kHwVersion, "hw-version")}),
      ReadItem("battery.ignition", {ShowField(kIgnition, "ignition")}),
      ReadItem("battery.voltage", {ShowField(kInputVoltage, "voltage")}),
      ReadItem("battery.mdo",
               {ShowField(kMdo1, "mdo1").Into(kMdo1Selector), ShowField(kMdo2, "mdo2").Into(kMdo2Selector)}),
      ReadItem("battery.power-mode", {ShowField(kPowerMode, "power-mode")}),
      ReadItem("battery.threshold", {ShowField(kThreshold, "threshold")}),
      ReadItem("battery.status", {ShowField(kBatteryStatus, "status")}),
      ReadItem("battery.battery-voltage", {ShowField(kBatteryVoltage, "battery-voltage")}),
      ReadItem("battery.temperature", {ShowField(kTemperature, "temperature")}),
      ReadItem("battery.capacity", {ShowField(kCapacity, "capacity")}),
      ReadItem("battery.delay", {ShowField(kDelayTime, "delay").Into(kDelaySelector)}),
      ReadItem("battery.delay-counting", {ShowField(kDelayCounting, "delay-counting")}),
  };
  // Both MDO levels travel in one request, so setting one output also sends whatever the other
  // selector shows. Saving to flash changes no field and names no read to follow it.
  tables.settings = {
      {kMdoSet, Send(ExBat_SetMDOControl, Sel(kMdo1Selector), Sel(kMdo2Selector)), "Set MCU GPO Success.",
       "Set MCU GPO Failed!!!", kReadMdo},
      {kDelaySet, Send(ExBat_SetDelayTimeControl, Sel(kDelaySelector)), "Set Delay Time Control Success.",
       "Set Delay Time Control Failed!!!", kReadDelayTime},
      {kSaveButton, Send(ExBat_SetFlashUpdate), "Update Flash Success.", "Update Flash Failed!!!"},
  };
  // The lambda captures the index by value, since the loop variable is gone by the time the button
  // is pressed.
  for (size_t group = 0; group < std::size(kGroupUpdates); ++group) {
    tables.actions.push_back(
        {kGroupUpdates[group].button, [this, group](Finished done) { UpdateGroup(group, std::move(done)); }});
  }
  // Clearing is local to the page: nothing is sent to the module, so done is called at once with
  // success.
  tables.actions.push_back({kClearButton, [this](Finished done) {
                              ClearEvents();
                              done(RESULT_OK);
                            }});
  tables.timing = {kStepMs};
  // The values that change while the module runs, polled in this order.
  tables.polling = {kPollMs,
                    {{kReadInputVoltage},
                     {kReadBatteryStatus},
                     {kReadBatteryVoltage},
                     {kReadTemperature},
                     {kReadCapacity},
                     {kReadDelayCounting}}};
  Declare(std::move(tables));
  SetUpEventFields();
  // The page is attached before the callback is registered, so the first event already finds it.
  BatteryPage().Attach(*this, m_handoff);
  // The library gets a static function, which carries no page pointer; the function finds the page
  // through BatteryPage().
  ExBat_RegisterBatteryCallBackFunction(&CDialogConfigTab5::OnBatteryEvent);
}

// Only the page is detached. The callback stays registered, and later events still go to the
// System Event list.
CDialogConfigTab5::~CDialogConfigTab5() { BatteryPage().Detach(*this, m_handoff); }

// The texts are written once and then hidden. From here on an event is signalled by visibility
// alone, not by changing the text.
void CDialogConfigTab5::SetUpEventFields() {
  for (size_t i = 0; i < std::size(vocab::kBatteryAlarmBits); ++i) {
    SetText(kEventFields[i], vocab::kBatteryAlarmBits[i].text);
  }
  ClearEvents();
}

// The base class's refresh is not called, because it must wait for the module's answer. Later
// shows do nothing here.
void CDialogConfigTab5::StartRefresh() {
  if (TakeFirstShow()) ProbeModule();
}

// Without a module answering, the page shows only that, and it is not asked
// again.
void CDialogConfigTab5::ProbeModule() {
  Post(
      [] {
        // The status value is thrown away; only whether the call succeeds matters. The sequence
        // reads the status again for display.
        int nBatteryStatus = 0;
        return ExBat_GetBackupBatteryStatus(&nBatteryStatus);
      },
      [this](int result) {
        if (result == RESULT_OK) {
          StartSequence();
        } else {
          // Polling starts only when the sequence ends, so not starting the sequence also keeps a
          // missing module from being polled.
          SetText(kBatteryStatus, kNoBattery);
        }
      });
}

// Waiting for the end of the sequence means each field has had its first read before the changing
// ones are polled.
void CDialogConfigTab5::OnSequenceEnd() { StartPolling(kPollMs); }

void CDialogConfigTab5::UpdateGroup(size_t group, Finished done) {
  const GroupUpdate& update = kGroupUpdates[group];
  if (update.emptiesStatus) SetStatusText("");
  for (int field : update.fields) SetText(field, "");
  // Draws the emptied fields before the reads start, so the user can see that the values are being
  // fetched anew.
  Surface().Repaint();
  // done goes along with the reads, which are spaced by the shorter pause of 50 ms instead of the
  // sequence's 100 ms.
  RunReads(update.reads, kUpdatePauseMs, std::move(done));
}

// Only ever shows fields, never hides them, so events add up: one call with the first bit and a
// later one with the second leave both texts visible until they are cleared. A value of 0 changes
// nothing.
void CDialogConfigTab5::ShowEvents(int nEvent) {
  for (size_t i = 0; i < std::size(vocab::kBatteryAlarmBits); ++i) {
    if (nEvent & vocab::kBatteryAlarmBits[i].mask) ShowControl(kEventFields[i], true);
  }
  // Tests the whole value, so a bit without a field of its own still brings up the button.
  if (nEvent != 0) ShowControl(kClearButton, true);
}

// Also used during construction, so the page starts with no event and no Clear button showing.
void CDialogConfigTab5::ClearEvents() {
  for (int field : kEventFields) ShowControl(field, false);
  ShowControl(kClearButton, false);
}

// The page keeps its red texts; the System Event list gets the events too.
void CDialogConfigTab5::OnBatteryEvent(int nEvent) {
  // The event value is copied into the lambda, and the page is reached only through the target,
  // never by a stored pointer that could outlive it.
  BatteryPage().RunNow([nEvent](CDialogConfigTab5& page) { page.ShowEvents(nEvent); });
  // Stands outside the lambda, so the event is passed on even when no Battery page is attached.
  CDialogConfigTab7::ReportBatteryEvent(nEvent);
}
