// SPDX-License-Identifier: MIT
#include "dialogconfigtab6.h"

#include <iterator>

#include "Kavrel.h"
#include "catalogue_read.h"

using namespace kavrel::ui;

namespace {

// The controls of one port and its power switch.
struct PortRow {
  int nPort;
  const char* label;
  const char* names[3];  // of its output, link and power fields, for screen readers
  const char* linkField;  // the port's field of the catalogue's "poe.link"
  int output;
  int link;
  int power;
  int onButton;
  int offButton;
};

using C = CDialogConfigTab6;

constexpr PortRow kPorts[] = {
    {1, "Port 1 :", {"Port 1 Output (Watt)", "Port 1 Link Status", "Port 1 Power"}, "port1-link",
     C::kOutput1, C::kLink1, C::kPower1, C::kPowerOn1, C::kPowerOff1},
    {2, "Port 2 :", {"Port 2 Output (Watt)", "Port 2 Link Status", "Port 2 Power"}, "port2-link",
     C::kOutput2, C::kLink2, C::kPower2, C::kPowerOn2, C::kPowerOff2},
    {3, "Port 3 :", {"Port 3 Output (Watt)", "Port 3 Link Status", "Port 3 Power"}, "port3-link",
     C::kOutput3, C::kLink3, C::kPower3, C::kPowerOn3, C::kPowerOff3},
    {4, "Port 4 :", {"Port 4 Output (Watt)", "Port 4 Link Status", "Port 4 Power"}, "port4-link",
     C::kOutput4, C::kLink4, C::kPower4, C::kPowerOn4, C::kPowerOff4},
};
constexpr int kPortCount = static_cast<int>(std::size(kPorts));

// Reads in the order of the refresh sequence.
enum ReadIndex { kReadPower, kReadFirstOutput, kReadLink = kReadFirstOutput + kPortCount, kReadTotal };

const std::vector<int> kOutputReads = {kReadFirstOutput, kReadFirstOutput + 1, kReadFirstOutput + 2,
                                       kReadFirstOutput + 3};

// The column headings are buttons that read their column.
struct ColumnButton {
  int button;
  const char* caption;
  std::vector<int> reads;
};
const ColumnButton kColumnButtons[] = {
    {C::kOutputColumn, "Output (Watt)", kOutputReads},
    {C::kLinkColumn, "Link Status", {kReadLink}},
    {C::kPowerColumn, "Power", {kReadPower}},
};

constexpr int kStepMs = 10;
constexpr int kPollMs = 250;
constexpr int kFirstPollMs = 1000;
constexpr int kSwitchPauseMs = 100;

// The catalogue reads a port's power on its own; the page reads the four
// ports' bits in one query.
ValueText PowerText(int nPort) {
  return [bit = 1 << (nPort - 1), text = FieldText("poe.port", "power")](int byStatus) {
    return text((byStatus & bit) != 0 ? 1 : 0);
  };
}

int AskPower(Values& values) {
  unsigned char byStatus = 0;
  const int result = GetPOEStatus(&byStatus);
  values[0] = byStatus;
  return result;
}

Layout PageLayout() {
  Group table{"", 0, {{Empty()}}};
  for (const ColumnButton& column : kColumnButtons) table.rows[0].push_back(Button(column.button, column.caption));
  for (const PortRow& port : kPorts) {
    table.rows.push_back({Label(port.label), Field(port.output).Named(port.names[0]),
                          Field(port.link).Named(port.names[1]), Field(port.power).Named(port.names[2]),
                          Button(port.onButton, "Power On"), Button(port.offButton, "Power Off")});
  }
  table.rows.push_back({Label("Total Output (W) :"), Field(C::kTotalOutput)});
  return {table};
}

std::vector<Read> PageReads() {
  std::vector<Output> power;
  std::vector<FieldShown> links;
  for (const PortRow& port : kPorts) {
    power.push_back(Show(port.power, 0, PowerText(port.nPort)));
    links.push_back(ShowField(port.link, port.linkField));
  }
  std::vector<Read> reads = {{AskPower, power}};
  for (const PortRow& port : kPorts)
    reads.push_back(ReadItem("poe.output", port.nPort, {ShowField(port.output, "output")}));
  reads.push_back(ReadItem("poe.link", links));
  reads.push_back(ReadItem("poe.total", {ShowField(C::kTotalOutput, "total")}));
  return reads;
}

}  // namespace

CDialogConfigTab6::CDialogConfigTab6(const PageContext& context) : CConfigPage(context) {
  PageTables tables;
  tables.layout = PageLayout();
  tables.reads = PageReads();
  for (const ColumnButton& column : kColumnButtons) {
    tables.actions.push_back({column.button, [this, &column](Finished done) { RunReads(column.reads, 0, done); }});
  }
  for (const PortRow& port : kPorts) {
    tables.actions.push_back(
        {port.onButton, [this, &port](Finished done) { SwitchPort(port.nPort, 1, port.power, std::move(done)); }});
    tables.actions.push_back(
        {port.offButton, [this, &port](Finished done) { SwitchPort(port.nPort, 0, port.power, std::move(done)); }});
  }
  tables.timing = {kStepMs};
  // One phase per tick; the phase follows the page's own count of the ticks
  // it read on, so a page shown again goes on where it stopped.
  tables.polling = {kPollMs, {{kReadTotal}, {kReadPower}, kOutputReads, {kReadLink}}};
  Declare(std::move(tables));
}

void CDialogConfigTab6::OnSequenceEnd() { StartPolling(kFirstPollMs); }

// A switched port shows its new state at the next power read; the controller
// gets a pause after the switch before the next call.
void CDialogConfigTab6::SwitchPort(int nPort, int nPower, int powerField, Finished done) {
  Post([nPort, nPower] { return SetPortPowerControl(nPort, nPower); },
       [this, powerField, done = std::move(done)](int result) {
         if (result != RESULT_OK) {
           SetText(powerField, kReadFailed);
           done(result);
           return;
         }
         Post(
             [&clock = services().clock] {
               clock.Sleep(kSwitchPauseMs);
               return RESULT_OK;
             },
             done);
       });
}
