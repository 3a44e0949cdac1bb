// SPDX-License-Identifier: MIT
// A page declared the way the real pages are: tables over real library
// queries and settings, answered by the simulator. The configuration page
// pattern's tests drive it on either window backend.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Kavrel.h"
#include "config_page.h"
#include "page_fixture.h"

namespace kavrel::test {

// Reads, in sequence order.
enum : int { kReadWakeOnLan, kReadSim2, kReadFrequency, kReadVoltage, kReadWatchdog };

class PatternPage : public CConfigPage {
 public:
  explicit PatternPage(const ui::PageContext& context) : CConfigPage(context) {
    using namespace ui;
    const ValueText enable = Table({"Disable", "Enable"});
    TextList timeouts;
    // Item 0 stands for 3 seconds, which is why the watchdog's read and setting below both pass 3
    // along with selector 3003: item 7 means 10 seconds. A new lower bound has to be changed in
    // all three places.
    for (int n = 3; n <= 255; ++n) timeouts.push_back(std::to_string(n));

    PageTables tables;
    tables.layout = {
        {"Wake",
         0,
         {{Label("Wake On LAN :"), Field(2001), Selector(3001), Button(4001, "Set")},
          {Label("Unselected :"), Empty(), Selector(3004), Button(4004, "Set")}}},
        {"SIM", 0, {{Label("WWAN 3 :"), Field(2002), Selector(3002), Button(4002, "Set")}}},
        {"Power",
         1,
         {{Label("Frequency-In :"), Field(2003), Empty(), Button(4005, "Get").Rows(2)},
          {Label("Input Voltage :"), Field(2004)}}},
        {"WDT",
         1,
         {{Label("WDT :"), Field(2005), Empty(), Button(4006, "Count")},
          {Label("Time out :"), Field(2006), Selector(3003), Button(4003, "Set WDT timeout")}}},
    };
    // Selector 3004 gets no items here, although it is in the layout and button 4004 sends its
    // choice.
    tables.selectors = {{3001, {"Disable", "Enable"}, 0}, {3002, {"SIM Card 1", "SIM Card 2"}, 0}, {3003, timeouts, 0}};
    // The rows must stay in the order of the enum above, since the settings, read buttons and
    // polling refer to them by position: kReadVoltage is 3, the fourth row.
    tables.reads = {
        {Ask(GetWakeOnLanStatus), {Show(2001, 0, enable).Into(3001)}},
        {Ask(GetSIMCardStatus, 2), {Show(2002, 0, Table({"SIM Card 1", "SIM Card 2"})).Into(3002)}},
        {Ask(GetInputFrequency), {Show(2003, 0, Format("%d Hz"), "? Hz")}},
        {Ask(GetSupplyVoltage), {Show(2004, 0, From(vocabulary::formats::kMillivolts))}},
        {Ask(GetWatchdogConfig), {Show(2005, 0, enable), Show(2006, 1, Format("%d Sec")).Into(3003, 3)}},
    };
    tables.settings = {
        {4001, Send(SetWakeOnLanControl, Sel(3001)), "Set Wake On Lan Success.", "Set Wake On Lan Failed!!!",
         kReadWakeOnLan},
        {4002, Send(SetSIMCardSelect, Fixed(2), Sel(3002)), "Set SIM Card Select Success.",
         "Set SIM Card Select Failed!!!", kReadSim2},
        {4003, Send(SetWatchdogTimer, Sel(3003, 3)), "Set Watchdog Timer Success.", "Set Watchdog Timer Failed!!!",
         kReadWatchdog},
        {4004, Send(SetWakeOnLanControl, Sel(3004)), "Set Wake On Lan Success.", "Set Wake On Lan Failed!!!",
         kReadWakeOnLan},
    };
    tables.readButtons = {{4005, kReadFrequency}};
    // The action makes no library call: it counts the run and reports success at once through
    // done. It captures this, so it is tied to this page object.
    tables.actions = {{4006, [this](Finished done) {
                         ++actions;
                         done(RESULT_OK);
                       }}};
    // RunRefreshCase in the fixture expects the same 100 ms between refresh steps, so the two
    // change together.
    tables.timing = {100};
    // Voltage forms one group, Wake On LAN and the watchdog another; the SIM and frequency reads
    // are in neither.
    tables.polling = {200, {{kReadVoltage}, {kReadWakeOnLan, kReadWatchdog}}};
    Declare(std::move(tables));
  }

  using CConfigPage::RunRead;
  using CConfigPage::RunReads;
  using CConfigPage::StartPolling;

  // Runs of the "Count" button's action.
  int actions = 0;
};

// A field added to the layout must be added here too, or MarkUnwritten and ExpectFields pass over
// it.
inline const std::vector<int> kPatternFields = {2001, 2002, 2003, 2004, 2005, 2006};

class ConfigPageTest : public PageTest<PatternPage> {
 protected:
  // Settling before returning lets the read's completion reach the page, so a test can check the
  // texts straight away.
  void Read(int read) {
    page->RunRead(read);
    fakes.Settle();
  }
};

}  // namespace kavrel::test
