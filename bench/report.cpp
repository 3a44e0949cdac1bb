// SPDX-License-Identifier: MIT
#include "report.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <ctime>
#include <fstream>

namespace kavrel::bench {

namespace {

// Formats with gmtime, so the "UTC" in the text holds whatever time zone the machine is set to.
std::string Today() {
  const std::time_t now = std::time(nullptr);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  return text;
}

std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    // The line has the form "model name : text"; the 2 skips the colon and the blank after it. The
    // entry is repeated for each processor, and the first one is enough.
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  // Reached when /proc/cpuinfo cannot be read or has no "model name" line, as on some
  // architectures.
  return "unknown CPU";
}

std::string Machine() {
  // Zeroed first, so the release and machine texts are empty strings if uname fails.
  utsname name{};
  uname(&name);
  return std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores (" + CpuModel() + "), Linux " + name.release +
         " " + name.machine;
}

// How each reference is taken, so that a reader can weigh the figures.
constexpr const char* kMethod =
    "\nHow the figures are taken:\n\n"
    "- Raw pty: the same bytes written and read with plain blocking calls by one thread, no library; "
    "library and raw runs alternate one by one against identical instant responders, and the ratio "
    "is taken run by run.\n"
    "- At 115200 baud: the simulator paces both directions; the goal is judged at the median "
    "transaction time, and the raw client against a second simulator shows what the machine and "
    "the simulator allow at all.\n"
    "- Idle cost: context switches and CPU time of the receiver thread from /proc while the link "
    "is open and silent.\n"
    "- Trace: write calls counted by the kernel on the calling thread and the receiver, trace to "
    "/dev/null, less a pass in which every trace write is refused.\n"
    "- Notifications: from writing the frame onto the line to the callback, next to a plain "
    "thread blocked in read() on a second line; warm 5 ms apart, cold more than 1 s apart, when "
    "the on-demand callback threads have ended and the worker parked while the link is open takes it.\n"
    "- Utility: started on Qt's offscreen platform against the simulator at 115200 baud and timed "
    "from its trace: the first page is filled at the reply to its twelfth read, after the main "
    "window's three status-line reads.\n";

// Turns {"a", "b"} into "| a | b |" and a line end. An empty cell still gets its bars, so the
// later columns stay in place. Cell text goes in as it is and must not hold a bar or a line break.
std::string TableRow(std::initializer_list<std::string> cells) {
  std::string line = "|";
  for (const std::string& cell : cells) line += " " + cell + " |";
  return line + "\n";
}

}  // namespace

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string oneMinute;
  in >> oneMinute;
  // The text stays empty when the file cannot be opened or read.
  return oneMinute.empty() ? "unknown" : oneMinute;
}

// The load is handed in by the caller, because a figure read here would include the load of the
// benchmarks themselves.
std::string RenderReport(const std::vector<Row>& rows, const Settings& settings, const std::string& loadAtStart) {
  std::string text = "# Kavrel benchmark results\n\n";
  text += "- Date: " + Today() + "\n";
  text += "- Machine: " + Machine() + "\n";
  text += "- Load average (1 min) when the run began: " + loadAtStart + "\n";
  text += "- Release build; figures are medians of " + std::to_string(settings.repeats) +
          " runs unless the row says otherwise.\n\n";
  text += TableRow({"Measure", "Library", "Reference", "Ratio", "Goal", "Verdict"});
  // Markdown needs this separator row directly under the header, with as many cells, to see a
  // table.
  text += TableRow({"---", "---", "---", "---", "---", "---"});
  for (const Row& row : rows) {
    // The order of the fields must match the header cells above.
    text += TableRow({row.measure, row.library, row.reference, row.ratio, row.goal, row.verdict});
  }
  // kMethod starts with a line break, which leaves the blank line that ends the table.
  return text + kMethod;
}

}  // namespace kavrel::bench
