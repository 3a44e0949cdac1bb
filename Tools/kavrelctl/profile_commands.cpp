// SPDX-License-Identifier: MIT
// export, diff and apply: a controller's settings as a profile, compared with
// one, and brought to one. apply checks the whole file before it connects,
// sets only what differs in the catalogue's setting order, reads each item
// back, and when one fails restores what it changed, in reverse order,
// without writing the flash.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

#include "Kavrel.h"
#include "cli.h"
#include "commands.h"
#include "profile.h"
#include "reading.h"
#include "vocabulary.h"

namespace kavrelctl {

namespace {

// Turns a JSON file into a Profile, pairs its entries with reads of the device in a Survey, and
// carries that survey through reporting or setting. A Comparison's result word starts empty and
// reports leave such items out, so the words have to be in place before PrintReport runs. RunDiff
// and RunApply share LoadProfile and Compare, while RunExport goes the other way, from
// ReadCurrentProfile to a document. Comparisons point into the Profile, which must therefore
// outlive the Survey. LoadProfile, Compare and ReadCurrentProfile return no value on failure and
// leave the command's exit code in *exitCode.
constexpr const char* kStandardInput = "-";

// The words of a change's result in reports.
constexpr const char* kWouldChange = "would change";
constexpr const char* kChanged = "changed";
// After RestoreAfter has run, this word means that the item is at its old values, so
// AnyLeftChanged does not count it.
constexpr const char* kFailed = "failed";
constexpr const char* kFailedNotRestored = "failed, not restored";
constexpr const char* kRestored = "restored";
constexpr const char* kNotRestored = "not restored";
// Given to items of an absent controller, and to differing items that come after a failed one and
// were not tried.
constexpr const char* kSkipped = "skipped";

// One entry of a profile against the controller.
struct Comparison {
  // Borrowed from the Profile's entries; the profile must not be changed or destroyed while the
  // comparison is in use.
  const ProfileEntry* entry = nullptr;
  int before[kMaxFields] = {};
  // A full set of values, because the setter takes all fields at once: fields the profile leaves
  // out repeat the value in before.
  int after[kMaxFields] = {};
  bool absent = false;  // its controller does not answer and --skip-absent was given
  std::string result;   // empty: not reported
};

// Compares the rendered texts, not the raw numbers, so two raw values that print alike count as
// equal and cause no write. An absent item never differs, which keeps Apply from setting it and
// diff from counting it.
bool Differs(const Comparison& comparison) {
  if (comparison.absent) return false;
  const Item& item = *comparison.entry->item;
  for (size_t i = 0; i < item.fields.size(); ++i) {
    const Format& format = *item.fields[i].format;
    if (Render(format, comparison.before[i]) != Render(format, comparison.after[i])) return true;
  }
  return false;
}

// What a run found: the comparisons, and warnings for the user.
struct Survey {
  std::vector<Comparison> comparisons;
  std::vector<std::string> warnings;
  // Filled by Compare at the first failed read of a module, so that its later items are not asked
  // again.
  std::set<Controller> absent;
};

// ---- reading the file ---------------------------------------------------------

std::string FileName(const std::string& file) { return file == kStandardInput ? "standard input" : file; }

std::optional<std::string> ReadText(const std::string& file, std::string* reason) {
  if (file == kStandardInput) return std::string(std::istreambuf_iterator<char>(std::cin), {});
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream text;
  // An empty file sets the fail bit on text, not on stream, so it passes the check below as an
  // empty string and is then reported as not JSON.
  if (stream) text << stream.rdbuf();
  if (!stream || stream.bad()) {
    *reason = std::strerror(errno);
    return std::nullopt;
  }
  return text.str();
}

// The parse error without nlohmann's "[json.exception.parse_error.101] ".
std::string ParseErrorText(const Json::parse_error& error) {
  const std::string text = error.what();
  const size_t end = text.find("] ");
  // Skips the bracket and the space after it; a message without "] " is kept whole.
  return end == std::string::npos ? text : text.substr(end + 2);
}

// The profile named on the command line, with the --set overrides, or the
// exit code after reporting every problem.
std::optional<Profile> LoadProfile(Context& ctx, const char* command, const Args& args, int* exitCode) {
  if (args.size() != 1) {
    *exitCode = ctx.UsageError(std::string(command) + ": name one profile file (- for standard input)");
    return std::nullopt;
  }
  const std::string name = FileName(args[0]);
  std::string reason;
  const std::optional<std::string> text = ReadText(args[0], &reason);
  if (!text) {
    *exitCode = ctx.Report(kExitUsage, std::string(command) + ": cannot read " + name + ": " + reason);
    return std::nullopt;
  }
  Json document;
  try {
    document = Json::parse(*text);
  } catch (const Json::parse_error& error) {
    *exitCode = ctx.Report(kExitUsage, name + ": not JSON: " + ParseErrorText(error));
    return std::nullopt;
  }
  std::vector<std::string> problems;
  // Problems are collected rather than ending at the first, so one run can show the user several
  // mistakes in the file and in the --set options.
  Profile profile = ReadProfile(document, name, &problems);
  // Overrides come after the file is read, as they are applied on top of its entries, in the order
  // given.
  for (const std::string& assignment : ctx.profile().overrides) Override(profile, assignment, &problems);
  if (problems.empty()) return profile;
  // Prints all but the last problem; the last becomes the message of ctx.Report, so it is not
  // printed here. With three problems the loop prints two. The list is not empty at this point.
  for (size_t i = 0; i + 1 < problems.size(); ++i) PrintError(problems[i]);
  Json all = Json::array();
  for (const std::string& problem : problems) all.push_back(problem);
  *exitCode = ctx.Report(kExitUsage, problems.back(), {{"problems", all}});
  return std::nullopt;
}

// ---- reading the controller ---------------------------------------------------

std::string ControllerName(Controller controller) {
  switch (controller) {
    case Controller::kMainBoard: return "the controller";
    case Controller::kPse: return "the PoE controller";
    case Controller::kBatteryModule: return "the battery module";
  }
  return "the controller";
}

// Reads every entry's item; the values it would have after are the profile's
// over those. A module that does not answer is skipped with --skip-absent.
std::optional<Survey> Compare(Context& ctx, const Profile& profile, int* exitCode) {
  Survey survey;
  for (const ProfileEntry& entry : profile.entries) {
    Comparison comparison;
    comparison.entry = &entry;
    const Controller controller = entry.item->controller;
    // A controller found silent at an earlier entry is not read again, which saves waiting on it
    // once for every item.
    comparison.absent = survey.absent.count(controller) != 0;
    if (!comparison.absent) {
      const Reading reading = ReadItem(*entry.item, entry.index);
      if (reading.result != RESULT_OK) {
        // --skip-absent covers the modules only: a failed read of the main board ends the
        // comparison whatever the options.
        if (!ctx.profile().skipAbsent || controller == Controller::kMainBoard) {
          *exitCode = ctx.Failure("reading " + EntryName(entry), reading.result,
                                  controller == Controller::kMainBoard
                                      ? ""
                                      : ControllerName(controller) + " does not answer; --skip-absent skips its items");
          return std::nullopt;
        }
        survey.absent.insert(controller);
        comparison.absent = true;
      }
      std::copy(std::begin(reading.values), std::end(reading.values), comparison.before);
    }
    // A field the profile does not give keeps what was read. With before {1, 5} and a profile that
    // sets only the first field to 0, after is {0, 5}, so setting the item leaves the second field
    // as it was. For an absent item only the fields the profile gives mean anything.
    for (size_t i = 0; i < kMaxFields; ++i) comparison.after[i] = entry.values[i].value_or(comparison.before[i]);
    if (comparison.absent) comparison.result = kSkipped;
    survey.comparisons.push_back(comparison);
  }
  // A profile from another firmware version is still accepted; the difference only adds a warning,
  // and the comparisons stand.
  for (const auto& [item, text] : profile.exportedFrom) {
    if (survey.absent.count(item->controller) != 0) continue;
    const Reading reading = ReadItem(*item, 0);
    // A failed read gives an empty text, which the warning below tells apart from a version and
    // replaces with the name of the result.
    const std::string now = reading.result == RESULT_OK ? Render(*item->fields[0].format, reading.values[0]) : "";
    if (now != text) {
      survey.warnings.push_back("the profile was exported from " + std::string(item->key) + " " + text + "; " +
                                ControllerName(item->controller) + " has " +
                                (now.empty() ? "one that cannot be read (" + ResultName(reading.result) + ")" : now));
    }
  }
  return survey;
}

// ---- reports ----------------------------------------------------------------------

// Field texts of the fields that differ: before's and after's.
std::pair<Json, Json> ChangedTexts(const Comparison& comparison) {
  Json before = Json::object();
  Json after = Json::object();
  const Item& item = *comparison.entry->item;
  for (size_t i = 0; i < item.fields.size(); ++i) {
    const Field& field = item.fields[i];
    const std::string was = Render(*field.format, comparison.before[i]);
    const std::string will = Render(*field.format, comparison.after[i]);
    if (comparison.absent) {
      // Nothing was read from an absent controller, so only the fields the profile gives are
      // listed, and without a before text.
      if (comparison.entry->values[i]) after[field.key] = will;
    } else if (was != will) {
      before[field.key] = was;
      after[field.key] = will;
    }
  }
  return {before, after};
}

Json ComparisonJson(const Comparison& comparison) {
  const auto [before, after] = ChangedTexts(comparison);
  Json json = {{"item", comparison.entry->item->key}};
  // Left out for items that have no index, so that a reader of the JSON does not take a 0 for a
  // real one.
  if (comparison.entry->item->index.Used()) json["index"] = comparison.entry->index;
  json["before"] = before;
  json["after"] = after;
  json["disruptive"] = comparison.entry->item->disruptive;
  json["result"] = comparison.result;
  return json;
}

// "wifi: power Enable -> Disable [disruptive]: changed"
std::string ComparisonLine(const Comparison& comparison) {
  const auto [before, after] = ChangedTexts(comparison);
  std::string line = EntryName(*comparison.entry) + ":";
  if (comparison.absent) {
    line += " " + ControllerName(comparison.entry->item->controller) + " does not answer";
  }
  // A space before the first field and a comma before the later ones: two changed fields a and b
  // print as " a 1 -> 2, b 3 -> 4".
  std::string separator = " ";
  for (auto field = after.begin(); field != after.end(); ++field) {
    line += separator + field.key() + " ";
    // An absent item has no before text, so its fields print the wanted value alone.
    if (before.contains(field.key())) line += before[field.key()].get<std::string>() + " -> ";
    line += field->get<std::string>();
    separator = ", ";
  }
  if (comparison.entry->item->disruptive) line += " [disruptive]";
  return line + ": " + comparison.result + "\n";
}

bool AnyDiffers(const Survey& survey) {
  for (const Comparison& comparison : survey.comparisons) {
    if (Differs(comparison)) return true;
  }
  return false;
}

// Warnings go through PrintError in both modes; JSON mode also puts them in the document, so a
// program need not parse messages. Items whose result is still empty are left out of both forms.
void PrintReport(const Context& ctx, const Survey& survey, bool changed, Json extra = Json::object()) {
  for (const std::string& warning : survey.warnings) PrintError("warning: " + warning);
  if (!ctx.json()) {
    std::string text;
    for (const Comparison& comparison : survey.comparisons) {
      if (!comparison.result.empty()) text += ComparisonLine(comparison);
    }
    Print(text);
    return;
  }
  Json items = Json::array();
  for (const Comparison& comparison : survey.comparisons) {
    if (!comparison.result.empty()) items.push_back(ComparisonJson(comparison));
  }
  Json warnings = Json::array();
  for (const std::string& warning : survey.warnings) warnings.push_back(warning);
  Json document = {{"changed", changed}, {"items", items}, {"warnings", warnings}};
  // Merges the caller's keys, such as "saved" or "error", at the top level; a key of the same name
  // would replace the one set above.
  document.update(extra);
  PrintJson(document);
}

// diff, and apply --check: what would change; 0 when nothing would.
int ReportWouldChange(const Context& ctx, Survey& survey) {
  for (Comparison& comparison : survey.comparisons) {
    // Marks the items first, since PrintReport passes over those without a word. Absent items keep
    // "skipped" and do not count as differing, so a run where they are the only ones left exits
    // with kExitOk.
    if (Differs(comparison)) comparison.result = kWouldChange;
  }
  const bool differs = AnyDiffers(survey);
  PrintReport(ctx, survey, differs);
  return differs ? kExitDiffers : kExitOk;
}

// ---- setting --------------------------------------------------------------------------

struct Outcome {
  int result = RESULT_OK;  // the setter's or the read's
  std::string problem;     // empty: set and read back as asked
};

// Sets all fields of one entry and trusts the read, not the setter's result alone: a setter can
// return RESULT_OK while the device keeps another value. Used both for applying and for restoring,
// with values being after or before. It needs one value for each of the item's fields.
Outcome SetAndReadBack(const ProfileEntry& entry, const int* values) {
  const Item& item = *entry.item;
  const int result = item.set(entry.index, values);
  if (result != RESULT_OK) return {result, DescribeResult(result)};
  const Reading reading = ReadItem(item, entry.index);
  if (reading.result != RESULT_OK) return {reading.result, "reading it back: " + DescribeResult(reading.result)};
  for (size_t i = 0; i < item.fields.size(); ++i) {
    const Format& format = *item.fields[i].format;
    // Compares as Differs does, by text, so a raw value that comes back slightly different but
    // prints the same is accepted.
    if (Render(format, reading.values[i]) != Render(format, values[i])) {
      // The setter and the read both succeeded here, so RESULT_FAILED stands in as a result that
      // ExitCodeOf can turn into an exit code.
      return {RESULT_FAILED, "it reads back " + item.fields[i].key + " " + Render(format, reading.values[i]) +
                                 ", not " + Render(format, values[i])};
    }
  }
  return {};
}

// After a setting failed: the failed item back to its values when it left
// them, then every item changed before it, last first.
std::string RestoreAfter(Survey& survey, size_t failed, const std::vector<size_t>& changed) {
  Comparison& failure = survey.comparisons[failed];
  std::string notRestored;
  // The setter may have failed before or after it changed something, so the item is read again to
  // find out. If this read fails as well, the item is taken as touched and a restore is tried.
  const Reading now = ReadItem(*failure.entry->item, failure.entry->index);
  bool untouched = now.result == RESULT_OK;
  for (size_t i = 0; untouched && i < failure.entry->item->fields.size(); ++i) {
    // Raw values are compared here, more strictly than in Differs, so that even a change too small
    // to show in the text is undone.
    untouched = now.values[i] == failure.before[i];
  }
  if (!untouched && !SetAndReadBack(*failure.entry, failure.before).problem.empty()) {
    failure.result = kFailedNotRestored;
    notRestored = EntryName(*failure.entry);
  }
  // The indexes were added in setting order, so walking them backwards undoes the latest change
  // first. A failed restore does not stop the loop: the remaining items still get their turn, and
  // the names of the failures are joined with commas.
  for (auto it = changed.rbegin(); it != changed.rend(); ++it) {
    Comparison& comparison = survey.comparisons[*it];
    const bool restored = SetAndReadBack(*comparison.entry, comparison.before).problem.empty();
    comparison.result = restored ? kRestored : kNotRestored;
    if (!restored) notRestored += (notRestored.empty() ? "" : ", ") + EntryName(*comparison.entry);
  }
  return notRestored;
}

// Gives the "changed" value of a failure report: true when some item may still be away from its
// old values. After a failed flash write the items are still marked "changed" and count too.
bool AnyLeftChanged(const Survey& survey) {
  for (const Comparison& comparison : survey.comparisons) {
    if (comparison.result == kChanged || comparison.result == kNotRestored ||
        comparison.result == kFailedNotRestored) {
      return true;
    }
  }
  return false;
}

// Writes the flash of each controller whose items changed and that keeps
// them: RESULT_OK or the first failure, with the action that failed.
int WriteFlash(const Survey& survey, std::string* failedAction, bool* written) {
  // A set, so a controller with several changed items has its flash written once. When nothing
  // changed it stays empty and no flash is written, even with --save.
  std::set<Controller> changed;
  for (const Comparison& comparison : survey.comparisons) {
    if (comparison.result == kChanged) changed.insert(comparison.entry->item->controller);
  }
  for (const Controller controller : changed) {
    const Action* writer = kavrel::catalogue::FlashWriter(controller);
    // A controller without a flash writer is passed over without an error, and *written stays as
    // it was.
    if (writer == nullptr) continue;
    const int result = writer->run();
    if (result != RESULT_OK) {
      *failedAction = writer->key;
      return result;
    }
    *written = true;
  }
  return RESULT_OK;
}

// Prints the report first and the message after it, then hands back exitCode so that callers can
// return it directly. In JSON mode the document carries the message and the code too.
int ReportFailure(const Context& ctx, const Survey& survey, const std::string& message, int exitCode) {
  PrintReport(ctx, survey, AnyLeftChanged(survey), {{"error", {{"message", message}}}, {"exit", exitCode}});
  PrintError(message);
  return exitCode;
}

// Sets the differing items in the order of the survey. The first failure ends the run through
// RestoreAfter, and the flash is written only after the loop has finished, so a failed apply
// leaves the saved settings alone.
int Apply(Context& ctx, Survey& survey, bool save) {
  std::vector<size_t> changed;
  for (size_t i = 0; i < survey.comparisons.size(); ++i) {
    Comparison& comparison = survey.comparisons[i];
    if (!Differs(comparison)) continue;
    const Outcome outcome = SetAndReadBack(*comparison.entry, comparison.after);
    if (outcome.problem.empty()) {
      comparison.result = kChanged;
      // Only items that were set and read back are recorded; RestoreAfter deals with the failed
      // one separately.
      changed.push_back(i);
      continue;
    }
    // Must come before RestoreAfter, which replaces this word when the item cannot be brought
    // back.
    comparison.result = kFailed;
    for (size_t later = i + 1; later < survey.comparisons.size(); ++later) {
      // Items that already match keep an empty result and stay out of the report.
      if (Differs(survey.comparisons[later])) survey.comparisons[later].result = kSkipped;
    }
    const std::string notRestored = RestoreAfter(survey, i, changed);
    const std::string message =
        "apply: setting " + EntryName(*comparison.entry) + " failed: " + outcome.problem +
        (notRestored.empty() ? "; every item changed before is restored and the flash was not written"
                             : "; " + notRestored + " could not be restored: check the controller, then apply again");
    return ReportFailure(ctx, survey, message, outcome.result == RESULT_OK ? kExitRefused : ExitCodeOf(outcome.result));
  }
  std::string failedAction;
  bool written = false;
  const int saved = save ? WriteFlash(survey, &failedAction, &written) : RESULT_OK;
  // Nothing is restored here: the items hold the wanted values, and only the saving failed.
  if (saved != RESULT_OK) {
    return ReportFailure(ctx, survey,
                         "apply: every item is set, but " + failedAction + " failed: " + DescribeResult(saved) +
                             "; the settings are lost at the next power cycle unless saved",
                         ExitCodeOf(saved));
  }
  // "saved" tells whether a flash was really written, not whether saving was asked for: it is
  // false when nothing changed.
  PrintReport(ctx, survey, !changed.empty(), {{"saved", written}});
  if (!ctx.json() && changed.empty()) Print("nothing to change\n");
  return kExitOk;
}

// ---- export ------------------------------------------------------------------------------

// Every profile item's values; an item of a module that does not answer is
// left out with a warning, and so is a value that no setting could give back.
std::optional<Profile> ReadCurrentProfile(Context& ctx, int* exitCode) {
  Profile profile;
  std::set<Controller> absent;
  for (const Item* item : kavrel::catalogue::SettingOrder()) {
    if (absent.count(item->controller) != 0) continue;
    // An item without an index goes through the loop once, with index 0; one with the range 1 to 3
    // gives three entries.
    const int first = item->index.Used() ? item->index.lo : 0;
    const int last = item->index.Used() ? item->index.hi : 0;
    for (int index = first; index <= last; ++index) {
      const Reading reading = ReadItem(*item, index);
      if (reading.result != RESULT_OK && item->controller == Controller::kMainBoard) {
        *exitCode = ctx.Failure("export: reading " + std::string(item->key), reading.result);
        return std::nullopt;
      }
      if (reading.result != RESULT_OK) {
        PrintError("warning: " + ControllerName(item->controller) + " does not answer (" +
                   ResultName(reading.result) + "): its items are left out");
        // Makes the check at the top of the outer loop pass over the module's later items, so the
        // warning appears once for each module.
        absent.insert(item->controller);
        break;
      }
      ProfileEntry entry;
      entry.item = item;
      entry.index = index;
      for (size_t i = 0; i < item->fields.size(); ++i) {
        const Format& format = *item->fields[i].format;
        // Renders the value and parses it again, to keep only what a later apply could read from
        // the file. A value that fails is left unset in the entry, and Compare then fills that
        // field with the controller's own value.
        if (ParseTyped(format, Render(format, reading.values[i]))) {
          entry.values[i] = reading.values[i];
        } else {
          PrintError("warning: " + EntryName(entry) + " " + item->fields[i].key + " reads " +
                     Render(format, reading.values[i]) + ", which no setting gives: left out");
        }
      }
      profile.entries.push_back(entry);
    }
  }
  // Records the versions that Compare checks later. A version that cannot be read is left out
  // silently and so gives no warning on import.
  for (const Item& item : Items()) {
    if (!item.firmwareVersion || absent.count(item.controller) != 0) continue;
    const Reading reading = ReadItem(item, 0);
    if (reading.result == RESULT_OK) {
      profile.exportedFrom.emplace_back(&item, Render(*item.fields[0].format, reading.values[0]));
    }
  }
  return profile;
}

// Written beside the file and renamed over it, so that a failure leaves no half file.
bool WriteFile(const std::string& path, const std::string& text, std::string* reason) {
  // The same directory as the target, so the rename stays within one file system, where it
  // replaces the old file in one step.
  const std::string temporary = path + ".kavrelctl-new";
  std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
  stream << text;
  // Closed before the check, because buffered text may be written only now and a full disk would
  // show up here; the old file is not replaced until this has succeeded.
  stream.close();
  if (!stream || std::rename(temporary.c_str(), path.c_str()) != 0) {
    *reason = std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Serves export, diff and apply, choosing the options by the command's name. CLI11 keeps
// references to the fields of options, so that object must live until parsing is done.
void AddProfileOptions(CLI::App& command, ProfileOptions& options) {
  const std::string name = command.get_name();
  if (name == "export") {
    command.add_option("-o,--output", options.output, "write the profile to FILE instead of standard output")
        ->type_name("FILE");
  }
  if (name == "diff" || name == "apply") {
    command.add_flag("--skip-absent", options.skipAbsent,
                     "skip the items of the battery module or the PoE controller when it does not answer");
  }
  if (name != "apply") return;
  command.add_flag("--check", options.check, "change nothing: report what would change, as diff does");
  command.add_flag("--save", options.save, "write the controller's flash once every item is set");
  command.add_flag("--allow-watchdog", options.allowWatchdog,
                   "let the profile enable the watchdog (a program must feed it, or it resets the machine)");
  // May be given several times. Each --set takes one value, since extra arguments are off;
  // otherwise it would also swallow the profile name that follows it.
  command.add_option("--set", options.overrides, "override a value of the file for this machine")
      ->type_name("ITEM.FIELD=VALUE")
      ->allow_extra_args(false);
}

int RunExport(Context& ctx, const Args& args) {
  if (!args.empty()) return ctx.UsageError("export takes no arguments (-o FILE writes the profile to a file)");
  if (const int code = ctx.Connect(); code != kExitOk) return code;
  int exitCode = kExitOk;
  const std::optional<Profile> profile = ReadCurrentProfile(ctx, &exitCode);
  if (!profile) return exitCode;
  // With the replace handler, bytes that are not valid UTF-8 become replacement characters, where
  // the default handler would throw.
  const std::string text = ProfileDocument(*profile).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  const std::string& output = ctx.profile().output;
  if (output.empty()) {
    Print(text);
    return kExitOk;
  }
  std::string reason;
  if (!WriteFile(output, text, &reason)) return ctx.Report(kExitUsage, "export: cannot write " + output + ": " + reason);
  return kExitOk;
}

int RunDiff(Context& ctx, const Args& args) {
  int exitCode = kExitOk;
  const std::optional<Profile> profile = LoadProfile(ctx, "diff", args, &exitCode);
  if (!profile) return exitCode;
  if (const int code = ctx.Connect(); code != kExitOk) return code;
  std::optional<Survey> survey = Compare(ctx, *profile, &exitCode);
  return survey ? ReportWouldChange(ctx, *survey) : exitCode;
}

int RunApply(Context& ctx, const Args& args) {
  int exitCode = kExitOk;
  const std::optional<Profile> profile = LoadProfile(ctx, "apply", args, &exitCode);
  if (!profile) return exitCode;
  // Checked before connecting, so it also stops apply --check. It runs on the profile with its
  // overrides applied, so a --set can add or remove the cause.
  if (const ProfileEntry* start = WatchdogStart(*profile); start != nullptr && !ctx.profile().allowWatchdog) {
    return ctx.Report(kExitUsage, start->place + ": the profile enables the watchdog, which resets the machine "
                                                 "unless a program feeds it; give --allow-watchdog if one does");
  }
  if (const int code = ctx.Connect(); code != kExitOk) return code;
  std::optional<Survey> survey = Compare(ctx, *profile, &exitCode);
  if (!survey) return exitCode;
  if (ctx.profile().check) return ReportWouldChange(ctx, *survey);
  // Either the option or the profile itself can ask for the flash to be written.
  return Apply(ctx, *survey, ctx.profile().save || profile->save);
}

}  // namespace kavrelctl
