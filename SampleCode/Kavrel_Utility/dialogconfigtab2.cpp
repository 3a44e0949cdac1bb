// SPDX-License-Identifier: MIT
#include "dialogconfigtab2.h"

#include "Kavrel.h"
#include "catalogue_read.h"

using namespace kavrel::ui;

namespace {

using C = CDialogConfigTab2;
namespace formats = kavrel::vocabulary::formats;

// Reads, in the order of the refresh sequence.
enum ReadIndex : int { kReadGpo, kReadGpi, kReadLeds, kReadWakeOnLan, kReadExternal12V, kReadWatchdog, kReadGps };

// Positions in the level and enable lists, used below as initial selections.
constexpr int kHigh = 1;
constexpr int kEnable = 1;

// Inputs cannot be set, so the GPI rows have no selector; Empty() fills that place in the first
// row and keeps the "Get" button in the same column as the "Set" buttons of the other groups. A
// button with Rows(4) serves its whole group, so it is declared in the group's first row.
Layout PageLayout() {
  return {
      {"GPO",
       0,
       {{Label("GPO1 :"), Field(C::kGpo1), Selector(C::kGpo1Selector), Button(C::kGpoSet, "Set").Rows(4)},
        {Label("GPO2 :"), Field(C::kGpo2), Selector(C::kGpo2Selector)},
        {Label("GPO3 :"), Field(C::kGpo3), Selector(C::kGpo3Selector)},
        {Label("GPO4 :"), Field(C::kGpo4), Selector(C::kGpo4Selector)}}},
      {"GPI",
       0,
       {{Label("GPI1 :"), Field(C::kGpi1), Empty(), Button(C::kGpiGet, "Get").Rows(4)},
        {Label("GPI2 :"), Field(C::kGpi2)},
        {Label("GPI3 :"), Field(C::kGpi3)},
        {Label("GPI4 :"), Field(C::kGpi4)}}},
      {"Wake On LAN",
       0,
       {{Label("Wake On LAN :"), Field(C::kWakeOnLan), Selector(C::kWakeOnLanSelector),
         Button(C::kWakeOnLanSet, "Set")}}},
      {"External 12V",
       1,
       {{Label("External 12V :"), Field(C::kExternal12V), Selector(C::kExternal12VSelector),
         Button(C::kExternal12VSet, "Set")}}},
      {"WDT",
       1,
       {{Label("WDT :"), Field(C::kWatchdog), Selector(C::kWatchdogSelector), Button(C::kWatchdogSet, "Set WDT")},
        {Label("Time out :"), Field(C::kWatchdogTimeout), Selector(C::kTimeoutSelector),
         Button(C::kTimeoutSet, "Set WDT timeout")}}},
      {"Programmable LED",
       1,
       {{Label("Programmable LED1 :"), Field(C::kLed1), Selector(C::kLed1Selector), Button(C::kLedSet, "Set").Rows(4)},
        {Label("Programmable LED2 :"), Field(C::kLed2), Selector(C::kLed2Selector)},
        {Label("Programmable LED3 :"), Field(C::kLed3), Selector(C::kLed3Selector)},
        {Label("Programmable LED4 :"), Field(C::kLed4), Selector(C::kLed4Selector)}}},
      {"GPS", 1, {{Label("GPS :"), Field(C::kGps), Selector(C::kGpsSelector), Button(C::kGpsSet, "Set")}}},
  };
}

}  // namespace

// Everything this page does is declared in tables; it has no page code of its own and sets no
// polling, so a value is renewed by the refresh sequence, a successful setting or the "Get"
// button.
CDialogConfigTab2::CDialogConfigTab2(const PageContext& context) : CConfigPage(context) {
  const TextList levels = Items(formats::kLevel);
  const TextList leds = Items(formats::kLed);
  const TextList enables = Items(formats::kEnable);
  PageTables tables;
  tables.layout = PageLayout();
  // Selected indexes are the values sent, so list order matters. The time-out list is the
  // exception: it starts at kFirstTimeout, and the read and the setting below both correct for
  // that.
  tables.selectors = {
      {kGpo1Selector, levels, kHigh},   {kGpo2Selector, levels, kHigh},
      {kGpo3Selector, levels, kHigh},   {kGpo4Selector, levels, kHigh},
      {kLed1Selector, leds, 0},         {kLed2Selector, leds, 0},
      {kLed3Selector, leds, 0},         {kLed4Selector, leds, 0},
      {kWakeOnLanSelector, enables, 0}, {kExternal12VSelector, enables, kEnable},
      {kWatchdogSelector, enables, 0},  {kTimeoutSelector, NumberItems(kFirstTimeout, kLastTimeout), 0},
      {kGpsSelector, enables, kEnable},
  };
  // The order must follow ReadIndex, since the settings and the "Get" button name a read by its
  // position. The input read has no Into(), as there is no selector to fill.
  tables.reads = {
      ReadItem("gpo", {ShowField(kGpo1, "gpo1").Into(kGpo1Selector), ShowField(kGpo2, "gpo2").Into(kGpo2Selector),
                       ShowField(kGpo3, "gpo3").Into(kGpo3Selector), ShowField(kGpo4, "gpo4").Into(kGpo4Selector)}),
      ReadItem("gpi", {ShowField(kGpi1, "gpi1"), ShowField(kGpi2, "gpi2"), ShowField(kGpi3, "gpi3"),
                       ShowField(kGpi4, "gpi4")}),
      ReadItem("led", {ShowField(kLed1, "led1").Into(kLed1Selector), ShowField(kLed2, "led2").Into(kLed2Selector),
                       ShowField(kLed3, "led3").Into(kLed3Selector), ShowField(kLed4, "led4").Into(kLed4Selector)}),
      ReadItem("wol", {ShowField(kWakeOnLan, "wol").Into(kWakeOnLanSelector)}),
      ReadItem("ext12v", {ShowField(kExternal12V, "ext12v").Into(kExternal12VSelector)}),
      // One query for the catalogue's two watchdog items, as the page reads them together.
      {Ask(GetWatchdogConfig),
       {Show(kWatchdog, 0, FieldText("watchdog", "watchdog")).Into(kWatchdogSelector),
        Show(kWatchdogTimeout, 1, FieldText("watchdog-timeout", "timeout")).Into(kTimeoutSelector, kFirstTimeout)}},
      ReadItem("gps", {ShowField(kGps, "gps").Into(kGpsSelector)}),
  };
  // The order of this table is free, because an entry names its button and its read. The outputs
  // and the LEDs are sent four at a time: changing GPO2 also sends the choices standing in the
  // other three selectors, which may differ from the values displayed. The time-out adds
  // kFirstTimeout to the index, the reverse of the read: a value of kFirstTimeout + 5 selects item
  // 5, and item 5 sends kFirstTimeout + 5. Both watchdog buttons repeat the one watchdog read, so
  // either renews both fields.
  tables.settings = {
      {kGpoSet, Send(SetMDOControl, Sel(kGpo1Selector), Sel(kGpo2Selector), Sel(kGpo3Selector), Sel(kGpo4Selector)),
       "Set MDO Success.", "Set MDO Failed!!!", kReadGpo},
      {kWakeOnLanSet, Send(SetWakeOnLanControl, Sel(kWakeOnLanSelector)), "Set Wake On Lan Success.",
       "Set Wake On Lan Failed!!!", kReadWakeOnLan},
      {kExternal12VSet, Send(SetExternal12VControl, Sel(kExternal12VSelector)), "Set External 12V Control Success.",
       "Set External1 2V Control Failed!!!", kReadExternal12V},
      {kWatchdogSet, Send(SetWatchdogControl, Sel(kWatchdogSelector)), "Set Watchdog Control Success.",
       "Set Watchdog Control Failed!!!", kReadWatchdog},
      {kLedSet,
       Send(SetProgramLEDControl, Sel(kLed1Selector), Sel(kLed2Selector), Sel(kLed3Selector), Sel(kLed4Selector)),
       "Set Program LED Control Success.", "Set Program LED Control Failed!!!", kReadLeds},
      {kTimeoutSet, Send(SetWatchdogTimer, Sel(kTimeoutSelector, kFirstTimeout)), "Set Watchdog Timer Success.",
       "Set Watchdog Timer Failed!!!", kReadWatchdog},
      {kGpsSet, Send(SetGPSControl, Sel(kGpsSelector)), "Set GPS Control Success.", "Set GPS Control Failed!!!",
       kReadGps},
  };
  // The inputs have no setting to trigger a new read, so this button repeats theirs on demand.
  tables.readButtons = {{kGpiGet, kReadGpi}};
  tables.timing = {100};
  // Must come last: the tables are moved away here, and the controls, selectors and buttons are
  // built from what they hold at this point.
  Declare(std::move(tables));
}
