#include "dialogconfigtab6.h"

#include <iterator>

#include "Kavrel.h"
#include "poe_link_status.h"

using namespace kavrel::ui;

namespace {

// The controls of one port and its power switch.
struct PortRow {
  int nPort;
  const char* label;
  int output;
  int link;
  int power;
  int onButton;
  int offButton;
};

constexpr PortRow kPorts[] = {
    {1, "Port 1 :", 1001, 1007, 1011, 1037, 1041},
    {2, "Port 2 :", 1004, 1008, 1012, 1038, 1042},
    {3, "Port 3 :", 1005, 1009, 1018, 1039, 1043},
    {4, "Port 4 :", 1006, 1010, 1020, 1040, 1045},
};
constexpr int kPortCount = static_cast<int>(std::size(kPorts));
constexpr int kTotalOutput = 1022;

// Reads in the order of the refresh sequence.
enum ReadIndex { kReadPower, kReadFirstOutput, kReadLink = kReadFirstOutput + kPortCount, kReadTotal };

const std::vector<int> kOutputReads = {kReadFirstOutput, kReadFirstOutput + 1, kReadFirstOutput + 2,
                                       kReadFirstOutput + 3};
// The polling's phases, one per tick.
const std::vector<int> kPollPhases[] = {{kReadTotal}, {kReadPower}, kOutputReads, {kReadLink}};

// The column headings are buttons that read their column.
struct ColumnButton {
  int button;
  const char* caption;
  std::vector<int> reads;
};
const ColumnButton kColumnButtons[] = {
    {1002, "Output (Watt)", kOutputReads},
    {1003, "Link Status", {kReadLink}},
    {1036, "Power", {kReadPower}},
};

constexpr int kStepMs = 10;
constexpr int kPollMs = 250;
constexpr int kFirstPollMs = 1000;
constexpr int kSwitchPauseMs = 100;

ValueText PowerText(int nPort) {
  return [bit = 1 << (nPort - 1)](int byStatus) {
    return QString::fromLatin1((byStatus & bit) != 0 ? "Power on" : "Power off");
  };
}

int AskPower(Values& values) {
  unsigned char byStatus = 0;
  const int result = GetPOEStatus(&byStatus);
  values[0] = byStatus;
  return result;
}

int AskLinks(Values& values) {
  unsigned char Status[kPortCount] = {};
  const int result = GetAllPortLinkStatus(Status);
  for (int port = 0; port < kPortCount; ++port) values[static_cast<size_t>(port)] = Status[port];
  return result;
}

Layout PageLayout() {
  Group table{"", 0, {{Empty()}}};
  for (const ColumnButton& column : kColumnButtons) table.rows[0].push_back(Button(column.button, column.caption));
  for (const PortRow& port : kPorts) {
    table.rows.push_back({Label(port.label), Field(port.output), Field(port.link), Field(port.power),
                          Button(port.onButton, "Power On"), Button(port.offButton, "Power Off")});
  }
  table.rows.push_back({Label("Total Output (W) :"), Field(kTotalOutput)});
  return {table};
}

std::vector<Read> PageReads() {
  std::vector<Output> power;
  std::vector<Output> links;
  for (const PortRow& port : kPorts) {
    power.push_back(Show(port.power, 0, PowerText(port.nPort)));
    links.push_back(Show(port.link, port.nPort - 1, PoeLinkStatusText));
  }
  std::vector<Read> reads = {{AskPower, power}};
  for (const PortRow& port : kPorts) {
    reads.push_back({Ask(GetPortPowerConsumption, port.nPort), {Show(port.output, 0, Format("%d"))}});
  }
  reads.push_back({AskLinks, links});
  reads.push_back({Ask(GetTotalConsumption), {Show(kTotalOutput, 0, Format("%d"))}});
  return reads;
}

}  // namespace

CDialogConfigTab6::CDialogConfigTab6(const PageContext& context, QWidget* parent) : CConfigPage(context, parent) {
  PageTables tables;
  tables.layout = PageLayout();
  tables.reads = PageReads();
  for (const ColumnButton& column : kColumnButtons) {
    tables.actions.push_back({column.button, [this, &column] { RunAll(column.reads); }});
  }
  for (const PortRow& port : kPorts) {
    tables.actions.push_back({port.onButton, [this, &port] { SwitchPort(port.nPort, 1, port.power); }});
    tables.actions.push_back({port.offButton, [this, &port] { SwitchPort(port.nPort, 0, port.power); }});
  }
  tables.timing = {kStepMs, kPollMs};
  Declare(std::move(tables));
}

void CDialogConfigTab6::OnSequenceEnd() { StartPolling(kFirstPollMs); }

// The phase follows the page's own count of the ticks it read on, so a page
// shown again goes on where it stopped.
void CDialogConfigTab6::Poll() {
  RunAll(kPollPhases[m_nPollCount++ % std::size(kPollPhases)]);
}

void CDialogConfigTab6::RunAll(const std::vector<int>& reads) {
  for (int read : reads) RunRead(read);
}

// A switched port shows its new state at the next power read.
void CDialogConfigTab6::SwitchPort(int nPort, int nPower, int powerField) {
  if (SetPortPowerControl(nPort, nPower) == RESULT_OK) {
    services().clock.Sleep(kSwitchPauseMs);
  } else {
    SetText(powerField, QString::fromLatin1(kReadFailed));
  }
}
