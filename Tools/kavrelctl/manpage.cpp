// SPDX-License-Identifier: MIT
// kavrelctl.1: the manual page in roff, from the parser's options and the
// command, item, group and register tables.
#include "cli.h"
#include "commands.h"
#include "port_rule.h"

#ifndef KAVRELCTL_VERSION
#define KAVRELCTL_VERSION "0.0"
#endif

namespace kavrelctl {

namespace {

// Text as roff shows it: backslashes and hyphens escaped, no line taken for a
// request.
std::string Roff(const std::string& text) {
  std::string out;
  bool lineStart = true;
  for (const char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

std::string Section(const char* title) { return std::string(".SH ") + title + "\n"; }

std::string Verbatim(const std::string& text) { return ".nf\n" + Roff(text) + ".fi\n"; }

std::string OptionsSection(const CLI::App& app) {
  std::string roff = Section("OPTIONS") + "Options may come before or after the command.\n";
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_group().empty()) continue;
    std::string names;
    for (const std::string& name : option->get_snames()) names += "\\fB\\-" + name + "\\fR, ";
    for (const std::string& name : option->get_lnames()) names += "\\fB\\-\\-" + name + "\\fR";
    if (option->get_type_size() > 0) names += " \\fI" + option->get_type_name() + "\\fR";
    roff += ".TP\n" + names + "\n" + Roff(option->get_description()) + "\n";
  }
  return roff;
}

std::string CommandsSection() {
  std::string roff = Section("COMMANDS");
  for (const Command& command : Commands()) {
    roff += ".TP\n\\fB" + Roff(command.name) + "\\fR " + Roff(command.arguments) + "\n" + Roff(command.summary) + "\n";
  }
  return roff;
}

const char* const kDescription = R"(kavrelctl reads and sets the values of the management controller, of the
PoE controller and of the battery module behind it, prints their
notifications, and reads the G-sensor's registers, through the Kavrel
library: directly on the serial line, or through the service kavreld when
the port is its socket. Every value is checked before anything is sent.
Command, item, field and value names may be typed in any letter case; a
misspelt name is answered with the closest known ones.
)";

const char* const kJson = R"(With --json each command prints one JSON document on standard output
(monitor: one per line), errors included. A value reads
{"value": 24.5, "unit": "V", "raw": 24500, "text": "24.5 V"}:
"raw" is the library's number, "text" the value as the configuration
utility shows it, "value" the number in "unit" (equal to "raw" for values
without a unit: codes, versions, clock fields). An error reads
{"error": {"message": "...", "result": "RESULT_TIMEOUT", "code": -4}, "exit": 4};
a port error adds "problem" (no-such-device, permission-denied, in-use,
service-not-running, device-gone, link-failed; read-only for a setting
refused on the service's read-only socket) and "port". In status, a
fact this machine cannot give reads {"unavailable": "REASON"}. The JSON
Schema of every document is kavrelctl.schema.json in the project's docs
(kavrelctl --json-schema writes it).
)";

const char* const kExitStatus = R"(0  success
1  the controller refused or failed (a status byte other than 1, a reply
   of the wrong length); bios-version: the BIOS version could not be read
2  usage error: unknown command, item, field or value
3  no port, no permission, port in use, service not running, or the
   device went away during monitor
4  no reply from the controller (time-out)
5  bad reply from the battery module
)";

// The default port as the port rule has it.
std::string Environment() {
  const kavrel::port_rule::PortPlaces& places = kavrel::port_rule::DefaultPlaces();
  return std::string(kavrel::port_rule::kPortVariable) +
         "   serial device or service socket (default: the service's\n"
         "                     socket " + places.controlSocket + "; when the user\n"
         "                     is not in its group, the read-only socket\n"
         "                     " + places.readOnlySocket + ", which takes no settings;\n"
         "                     when the service is not running, " + places.device + ")\n"
         "KAVREL_SMBIOS_TABLE  a raw SMBIOS table to read the BIOS version from\n"
         "KAVREL_TRACE         left to the library when --trace is given\n";
}

const char* const kExamples = R"(kavrelctl status
kavrelctl status battery poe --json
kavrelctl get Voltage -j
kavrelctl set wifi wifi=off
kavrelctl set delay Enable Disable "5 Mins" "10 sec"
kavrelctl poe port 2 off
kavrelctl gsensor write POWER_CTL 0x08
kavrelctl monitor --json
)";

}  // namespace

std::string ManPage(const CLI::App& app) {
  std::string roff = ".TH KAVRELCTL 1 \"\" \"kavrelctl " KAVRELCTL_VERSION "\" \"User Commands\"\n";
  roff += Section("NAME") + "kavrelctl \\- command\\-line client of the Kavrel management controller\n";
  roff += Section("SYNOPSIS") + ".B kavrelctl\n[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR...]\n";
  roff += Section("DESCRIPTION") + Roff(kDescription);
  roff += OptionsSection(app);
  roff += CommandsSection();
  roff += Section("ITEMS") + Verbatim(CommandDetails("get")) + ".PP\n" + Roff(kValuesHelp);
  roff += Section("STATUS") + Verbatim(CommandDetails("status"));
  roff += Section("G-SENSOR REGISTERS") + Verbatim(CommandDetails("gsensor"));
  roff += Section("JSON OUTPUT") + Roff(kJson);
  roff += Section("CATALOGUE") + Roff("kavrelctl catalogue --json prints the catalogue of the controller's items.\n") +
          Verbatim(CommandDetails("catalogue"));
  roff += Section("EXIT STATUS") + Verbatim(kExitStatus) + ".PP\nWhat fails status: see STATUS.\n";
  roff += Section("ENVIRONMENT") + Verbatim(Environment());
  roff += Section("EXAMPLES") + Verbatim(kExamples);
  roff += Section("SEE ALSO") + "\\fBkavreld\\fR(8), \\fBkavrel\\-sim\\fR(1), \\fBKavrel_Utility\\fR(1)\n";
  return roff;
}

}  // namespace kavrelctl
