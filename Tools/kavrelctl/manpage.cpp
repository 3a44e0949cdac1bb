// SPDX-License-Identifier: MIT
// kavrelctl.1: the manual page in roff, from the parser's options and the
// command, item, group and register tables.
#include "cli.h"
#include "commands.h"
#include "port_rule.h"

#ifndef KAVRELCTL_VERSION
// Fallback for a build that does not define the version. It must be a string literal, since
// ManPage joins it to its neighbours by literal concatenation in the .TH line.
#define KAVRELCTL_VERSION "0.0"
#endif

namespace kavrelctl {

namespace {

// Text as roff shows it: backslashes and hyphens escaped, no line taken for a
// request.
std::string Roff(const std::string& text) {
  std::string out;
  // The text is assumed to begin a line. Where a caller puts it in mid-line, as CommandsSection
  // does with the arguments, the extra \& before a leading dot has no width and does no harm.
  bool lineStart = true;
  for (const char c : text) {
    // ".nf" at the start of a line becomes "\&.nf", which prints as text; a dot further along the
    // line has no meaning to roff and stays as it is.
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    // One pass over the input, so the backslashes added here are not escaped again. "--set"
    // becomes "\-\-set" and a single backslash becomes "\e".
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      // "\-" is roff's minus sign. A bare hyphen may be shown as a typographic one, and an option
      // copied from the page would then not work.
      out += "\\-";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

// The title goes into the request unescaped, so it must hold no roff escapes of its own. .SH takes
// all the words on its line, which is why "EXIT STATUS" needs no quotes.
std::string Section(const char* title) { return std::string(".SH ") + title + "\n"; }

// The text must end with a newline: without one, ".fi" would be glued to the last line, no longer
// be seen as a request, and the rest of the page would stay unfilled.
std::string Verbatim(const std::string& text) { return ".nf\n" + Roff(text) + ".fi\n"; }

// An entry for each option of the app or command that help lists; a
// command's own --help goes without saying.
std::string OptionEntries(const CLI::App& app) {
  std::string roff;
  for (const CLI::Option* option : app.get_options()) {
    // Only a subcommand has a parent, so the help option of the main app is still listed.
    const bool commandHelp = app.get_parent() != nullptr && option == app.get_help_ptr();
    // An empty group is how CLI11 marks an option as hidden. Positionals are skipped as well,
    // because they have no dashed name to show.
    if (option->get_group().empty() || !option->nonpositional() || commandHelp) continue;
    std::string names;
    // CLI11 gives the names without their dashes. The comma after each short name leads on to the
    // long one: j and json give "-j, --json", both in bold.
    for (const std::string& name : option->get_snames()) names += "\\fB\\-" + name + "\\fR, ";
    for (const std::string& name : option->get_lnames()) names += "\\fB\\-\\-" + name + "\\fR";
    // A flag has type size 0 and gets no placeholder; an option that takes a value shows its type
    // in italics.
    if (option->get_type_size() > 0) names += " \\fI" + option->get_type_name() + "\\fR";
    // .TP takes the next single line as the tag and what follows as its indented body, so the
    // names must stay on one line. They are not passed through Roff, which would turn their font
    // escapes into visible text.
    roff += ".TP\n" + names + "\n" + Roff(option->get_description()) + "\n";
  }
  return roff;
}

std::string OptionsSection(const CLI::App& app) {
  return Section("OPTIONS") + "Options may come before or after the command.\n" + OptionEntries(app);
}

// Each command, with the options of its own indented below it.
std::string CommandsSection(const CLI::App& app) {
  std::string roff = Section("COMMANDS");
  for (const Command& command : Commands()) {
    // Name, arguments and summary are escaped one by one, so that the font changes between them
    // stay live.
    roff += ".TP\n\\fB" + Roff(command.name) + "\\fR " + Roff(command.arguments) + "\n" + Roff(command.summary) + "\n";
    // get_subcommand throws for a name it does not know: each entry of Commands() must have been
    // added to the app before the page is built.
    const std::string options = OptionEntries(*app.get_subcommand(command.name));
    // .RS and .RE must stay paired, or all that follows would remain indented.
    if (!options.empty()) roff += ".RS\n" + options + ".RE\n";
  }
  return roff;
}

// Plain text, not roff: ManPage passes it through Roff, so a font escape written here would be
// printed literally. It is set filled, and its line breaks do not survive.
const char* const kDescription = R"(kavrelctl reads and sets the values of the management controller, of the
PoE controller and of the battery module behind it, prints their
notifications, and reads the G-sensor's registers, through the Kavrel
library: directly on the serial line, or through the service kavreld when
the port is its socket. Every value is checked before anything is sent.
Command, item, field and value names may be typed in any letter case; a
misspelt name is answered with the closest known ones.
)";

// As a raw string it can hold quotes and backslashes freely, but a closing parenthesis directly
// before a quote would end it. In the sample value, raw 24500 is 24.5 times 1000.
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

// The empty lines separate the paragraphs of this filled text. The key names repeat
// kProfileVersionKey, kExportedFromKey, kSaveKey and the controller keys, and must change along
// with them.
const char* const kProfiles = R"(A profile is a JSON file of the controller's settings in the words set
takes, grouped by controller: {"kavrel-profile": 1, "exported-from":
{"mcu-version": "KRL4N03", ...}, "mainboard": {"wifi": {"wifi": "Enable",
"power": "Enable"}, "sim": {"2": {"sim": "SIM Card 2"}}, ...}, "pse":
{...}, "battery-module": {...}}. It may hold any subset of the items and of
their fields; "save": true asks apply to write the flash as --save does.
Its JSON Schema is kavrel-profile.schema.json in the project's docs
(kavrelctl --profile-schema writes it).

export writes every setting a profile holds; a module that does not answer
is left out with a warning. diff and apply read the whole file first: each
problem (unknown item or field, a value set would refuse, another version)
is one line naming its place, as a JSON Pointer, and nothing is sent. apply
then reads every item, sets only those that differ, in the catalogue's
order (the watchdog's time-out before its enable, the wake-up time before
the wake-up), and reads each back. When a setting fails or reads back
otherwise, apply stops, restores the items it changed, last first, reports
each and exits non-zero without writing the flash. --save writes the flash
once every item is set, and only when something changed, so a second apply
of the same file sends no setting at all. A profile that enables the
watchdog is refused unless --allow-watchdog is given: nothing may be there
to feed it. Items that can cut the power or reset the machine are marked
[disruptive]. apply warns when a controller's firmware is not the one the
profile was exported from.

Each line of diff and apply names the item, the fields that differ with
their values before and after, and the result: would change (diff, apply
--check), changed, failed, failed, not restored (the failed item was left
changed), restored, not restored, skipped (its module does not answer, or
apply stopped before it). With --json: {"changed": BOOL, "items":
[{"item": KEY, "index": N, "before": {FIELD: TEXT}, "after": {FIELD: TEXT},
"disruptive": BOOL, "result": TEXT}], "warnings": [...]}, "index" only for
an item that takes one; apply adds "saved", or "error" and "exit" when a
setting failed.
)";

// Printed through Verbatim, so the indent of the continuation lines is kept as typed.
const char* const kExitStatus = R"(0  success
1  the controller refused or failed (a status byte other than 1, a reply
   of the wrong length); bios-version: the BIOS version could not be read
2  usage error: unknown command, item, field or value
3  no port, no permission, port in use, service not running, or the
   device went away during monitor
4  no reply from the controller (time-out)
5  bad reply from the battery module
6  diff, apply --check: the controller differs from the profile
)";

// The default port as the port rule has it.
std::string Environment() {
  // The paths come from the port rule itself, so the page follows when they change there.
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
kavrelctl export -o fleet.json
kavrelctl diff fleet.json
kavrelctl apply --save --set wifi.power=off fleet.json
)";

}  // namespace

std::string ManPage(const CLI::App& app) {
  // The quotes keep "User Commands", and the name with its version, as one argument each of .TH.
  std::string roff = ".TH KAVRELCTL 1 \"\" \"kavrelctl " KAVRELCTL_VERSION "\" \"User Commands\"\n";
  // Tools such as whatis and apropos index this line and rely on its form, "name \- description".
  roff += Section("NAME") + "kavrelctl \\- command\\-line client of the Kavrel management controller\n";
  roff += Section("SYNOPSIS") + ".B kavrelctl\n[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR...]\n";
  roff += Section("DESCRIPTION") + Roff(kDescription);
  roff += OptionsSection(app);
  roff += CommandsSection(app);
  // The item list keeps its columns in verbatim mode; .PP then starts a normal, filled paragraph
  // for the help on values.
  roff += Section("ITEMS") + Verbatim(CommandDetails("get")) + ".PP\n" + Roff(kValuesHelp);
  roff += Section("STATUS") + Verbatim(CommandDetails("status"));
  roff += Section("G-SENSOR REGISTERS") + Verbatim(CommandDetails("gsensor"));
  roff += Section("PROFILES") + Roff(kProfiles);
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
