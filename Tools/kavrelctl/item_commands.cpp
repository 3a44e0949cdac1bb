// SPDX-License-Identifier: MIT
// get, set, the controller-wide actions and the battery/poe shorthands.
#include <algorithm>
#include <optional>

#include "Kavrel.h"
#include "commands.h"
#include "output.h"
#include "reading.h"
#include "suggest.h"
#include "vocabulary.h"

namespace kavrelctl {

namespace {

// An item named on the command line, with its index when it takes one.
struct Target {
  // Null only while ResolveTarget is still checking; a Target it returns has an item.
  const Item* item = nullptr;
  // Stays 0 for an item that takes no index, and is passed on to the read and set functions as it
  // is.
  int index = 0;
  size_t next = 0;  // first argument after the item and its index
  std::string subject;  // "get sim 2", for messages
};

// Returns nothing after a mistake, with the message already printed and the code to return in
// *exitCode. The other parsing helpers that take exitCode work the same way, so their callers only
// hand the code on.
std::optional<Target> ResolveTarget(Context& ctx, const char* verb, const Args& args, int* exitCode) {
  if (args.empty()) {
    *exitCode = ctx.UsageError(std::string(verb) + ": name an item");
    return std::nullopt;
  }
  // Starts as if the item took no index: for "get sim 2", next is 1 and the subject "get sim"
  // until the index is accepted, then 2 and "get sim 2".
  Target target{FindItem(args[0]), 0, 1, std::string(verb) + " " + args[0]};
  if (target.item == nullptr) {
    *exitCode = ctx.UsageError(std::string(verb) + ": unknown item \"" + args[0] + "\"" +
                               DidYouMean(args[0], ItemNames(std::string(verb) == "set")));
    return std::nullopt;
  }
  const Index& index = target.item->index;
  if (index.Used()) {
    // A missing index and one out of range both end as an empty number, so they share one message
    // that gives the range.
    const std::optional<int> number =
        args.size() > 1 ? ParseInteger(args[1], index.lo, index.hi) : std::optional<int>();
    if (!number) {
      *exitCode = ctx.UsageError(target.subject + ": give the " + index.name + ", a number from " +
                                 std::to_string(index.lo) + " to " + std::to_string(index.hi));
      return std::nullopt;
    }
    target.index = *number;
    target.next = 2;
    target.subject += " " + args[1];
  }
  return target;
}

// One string for messages; FieldNames gives the same keys as a list, for suggestions.
std::string FieldKeys(const Item& item) {
  std::string keys;
  for (const Field& field : item.fields) keys += (keys.empty() ? "" : " ") + field.key;
  return keys;
}

std::vector<std::string> FieldNames(const Item& item) {
  std::vector<std::string> keys;
  for (const Field& field : item.fields) keys.push_back(field.key);
  return keys;
}

Json ItemJson(const Target& target) {
  Json json = {{"item", target.item->key}};
  // The index is left out for an item that takes none, so that a reader of the JSON does not
  // mistake the 0 for a real one.
  if (target.item->index.Used()) json["index"] = target.index;
  return json;
}

// With only null, all fields are printed. Text and JSON are built in the same loop, and
// reading.values[i] belongs to item.fields[i].
void PrintReading(const Context& ctx, const Target& target, const Reading& reading, const Field* only) {
  const Item& item = *target.item;
  Json values = Json::object();
  std::string text;
  for (size_t i = 0; i < item.fields.size(); ++i) {
    const Field& field = item.fields[i];
    // Comparing addresses is enough, because FindField returns a pointer to an element of this
    // same item's fields.
    if (only != nullptr && only != &field) continue;
    const std::string rendered = kavrel::catalogue::Text(field, reading.values[i]);
    values[field.key] = ValueJson(field, reading.values[i]);
    // A lone value prints bare, whether it was picked by name or is the item's only field;
    // otherwise each line starts with the key.
    text += (only != nullptr || item.fields.size() == 1) ? rendered + "\n" : field.key + ": " + rendered + "\n";
  }
  if (!ctx.json()) {
    Print(text);
    return;
  }
  Json document = ItemJson(target);
  document["values"] = values;
  PrintJson(document);
}

// The values a set command gives: all of them in field order, or FIELD=VALUE
// pairs for some of them.
struct Assignment {
  // values[i] and given[i] belong to the item's field i, so an item must not have more than
  // kMaxFields fields.
  int values[kMaxFields] = {};
  // Needed because 0 can be a real value: a 0 in values does not tell whether the user gave it.
  bool given[kMaxFields] = {};
  // True when every field was given, so nothing has to be read from the controller before setting.
  bool complete = false;
};

// Turns one typed word into the number the field's format stands for; the message after a bad word
// lists what is allowed and the nearest choice.
std::optional<int> ParseValue(Context& ctx, const Target& target, const Field& field, const std::string& word,
                              int* exitCode) {
  const std::optional<int> value = ParseTyped(*field.format, word);
  if (!value) {
    *exitCode = ctx.UsageError(target.subject + ": bad value \"" + word + "\" for " + field.key + ": expected " +
                               Allowed(*field.format) + DidYouMean(word, TypedChoices(*field.format)));
  }
  return value;
}

std::optional<Assignment> ParseNamedValues(Context& ctx, const Target& target, const Args& words, int* exitCode) {
  const Item& item = *target.item;
  Assignment assignment;
  for (const std::string& word : words) {
    // Only the first equals sign separates, so any later one stays part of the value.
    const size_t equals = word.find('=');
    // A word without an equals sign and one with an unknown field both give null, and share one
    // message.
    const Field* field = equals == std::string::npos ? nullptr : FindField(item, word.substr(0, equals));
    if (field == nullptr) {
      *exitCode = ctx.UsageError(target.subject + ": \"" + word + "\" is not FIELD=VALUE with a field of " +
                                 FieldKeys(item) + DidYouMean(word.substr(0, equals), FieldNames(item)));
      return std::nullopt;
    }
    // The distance from the start of the fields is the field's index: a pointer to the second
    // field gives 1. This holds only while FindField points into item.fields and not to a copy.
    const size_t i = static_cast<size_t>(field - item.fields.data());
    // A repeated field is refused instead of letting the last value win.
    if (assignment.given[i]) {
      *exitCode = ctx.UsageError(target.subject + ": " + field->key + " given twice");
      return std::nullopt;
    }
    const std::optional<int> value = ParseValue(ctx, target, *field, word.substr(equals + 1), exitCode);
    if (!value) return std::nullopt;
    assignment.values[i] = *value;
    assignment.given[i] = true;
  }
  assignment.complete = true;
  // One field left out is enough to make this false: for three fields with two named, RunSet then
  // reads the third from the controller.
  for (size_t i = 0; i < item.fields.size(); ++i) assignment.complete = assignment.complete && assignment.given[i];
  return assignment;
}

// "kavrelctl set wifi wifi=Disable": the first field given the value typed,
// or its first allowed one.
std::string NamedExample(const Target& target, const Args& words) {
  const Field& field = target.item->fields.front();
  // The user's own word is reused only when it is the sole one and valid for the first field, so
  // that the example can be typed as shown.
  std::string value = words.size() == 1 && ParseTyped(*field.format, words[0]) ? words[0] : "";
  if (value.empty()) {
    const std::vector<std::string> choices = TypedChoices(*field.format);
    // A format that has no list of choices, such as a plain number range, supplies its lowest
    // value.
    value = choices.empty() ? std::to_string(field.format->lo) : choices.front();
  }
  return "kavrelctl " + target.subject + " " + field.key + "=" + value;
}

std::optional<Assignment> ParsePositionalValues(Context& ctx, const Target& target, Args words, int* exitCode) {
  const Item& item = *target.item;
  // Joining is possible only with a single field: with several, nothing would tell where one value
  // ends and the next begins, so a value with blanks must be quoted there.
  if (item.fields.size() == 1 && words.size() > 1) {
    // One value may be typed as several words: set sim 2 SIM Card 2.
    std::string joined;
    for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
    words = {joined};
  }
  // After joining, a single-field item has exactly one word, so this message is for items with
  // several fields.
  if (words.size() != item.fields.size()) {
    *exitCode = ctx.UsageError(target.subject + ": give " + std::to_string(item.fields.size()) + " values (" +
                               FieldKeys(item) + ") in order, or name the ones to change as FIELD=VALUE, e.g. " +
                               NamedExample(target, words));
    return std::nullopt;
  }
  Assignment assignment;
  // The first bad value ends the parsing, and nothing has been sent to the controller yet.
  for (size_t i = 0; i < words.size(); ++i) {
    const std::optional<int> value = ParseValue(ctx, target, item.fields[i], words[i], exitCode);
    if (!value) return std::nullopt;
    assignment.values[i] = *value;
    assignment.given[i] = true;
  }
  assignment.complete = true;
  return assignment;
}

std::optional<Assignment> ParseAssignment(Context& ctx, const Target& target, const Args& words, int* exitCode) {
  size_t named = 0;
  // Counts the words that contain an equals sign; the count decides which of the two forms the
  // command uses.
  for (const std::string& word : words) named += word.find('=') != std::string::npos ? 1 : 0;
  // Either all words name a field or none does. "High mdo2=Low" has one of two named and is
  // refused, since the place of the unnamed value would be unclear.
  if (words.empty() || (named > 0 && named < words.size())) {
    *exitCode = ctx.UsageError(target.subject + ": give the values (" + FieldKeys(*target.item) +
                               ") in order, or FIELD=VALUE pairs");
    return std::nullopt;
  }
  std::optional<Assignment> assignment = named > 0 ? ParseNamedValues(ctx, target, words, exitCode)
                                                   : ParsePositionalValues(ctx, target, words, exitCode);
  // Fields left out are filled in by reading the item, which is impossible without a get function.
  // Refusing here keeps the link closed.
  if (assignment && !assignment->complete && target.item->get == nullptr) {
    *exitCode = ctx.UsageError(target.subject + ": give all of " + FieldKeys(*target.item));
    return std::nullopt;
  }
  return assignment;
}

// Fields the command did not name keep the values the controller reports now.
int FillFromController(Context& ctx, const Target& target, Assignment& assignment) {
  // The whole item is read because set takes the values of all its fields together.
  const Reading current = ReadItem(*target.item, target.index);
  // The subject says that the reading failed, so the user knows that nothing was set.
  if (current.result != RESULT_OK) return ctx.Failure(target.subject + " (reading the other values)", current.result);
  for (size_t i = 0; i < target.item->fields.size(); ++i) {
    if (!assignment.given[i]) assignment.values[i] = current.values[i];
  }
  return kExitOk;
}

// Success is silent without --json; only the exit code tells.
int ReportDone(const Context& ctx, Json json) {
  json["result"] = "RESULT_OK";
  if (ctx.json()) PrintJson(json);
  return kExitOk;
}

}  // namespace

int RunGet(Context& ctx, const Args& args) {
  // ResolveTarget overwrites this whenever it returns nothing.
  int exitCode = kExitUsage;
  const std::optional<Target> target = ResolveTarget(ctx, "get", args, &exitCode);
  if (!target) return exitCode;
  const Item& item = *target->item;
  if (item.get == nullptr) return ctx.UsageError(target->subject + ": this item can only be set");
  const Field* only = nullptr;
  if (target->next < args.size()) {
    only = FindField(item, args[target->next]);
    // At most one word may follow the item and its index, and it must be a field. An unknown field
    // and a surplus word get the same message.
    if (only == nullptr || target->next + 1 < args.size()) {
      return ctx.UsageError(target->subject + ": expected at most one field of " + FieldKeys(item) +
                            DidYouMean(args[target->next], FieldNames(item)));
    }
  }
  // Everything typed has been checked by now, so a usage error is reported even when no controller
  // can be reached.
  if (const int code = ctx.Connect(); code != kExitOk) return code;
  const Reading reading = ReadItem(item, target->index);
  if (reading.result != RESULT_OK) return ctx.Failure(target->subject, reading.result);
  PrintReading(ctx, *target, reading, only);
  return kExitOk;
}

int RunSet(Context& ctx, const Args& args) {
  int exitCode = kExitUsage;
  const std::optional<Target> target = ResolveTarget(ctx, "set", args, &exitCode);
  if (!target) return exitCode;
  if (target->item->set == nullptr) return ctx.UsageError(target->subject + ": this item can only be read");
  // Keeps only the values: "set sim 2 SIM Card 2" leaves "SIM", "Card" and "2".
  const Args words(args.begin() + static_cast<long>(target->next), args.end());
  std::optional<Assignment> assignment = ParseAssignment(ctx, *target, words, &exitCode);
  if (!assignment) return exitCode;

  if (const int code = ctx.Connect(); code != kExitOk) return code;
  // The extra read is made only for a partial assignment; a complete one goes straight to the
  // controller.
  if (!assignment->complete) {
    if (const int code = FillFromController(ctx, *target, *assignment); code != kExitOk) return code;
  }
  // One call sets the whole item, so by now each field must have a value, typed or just read.
  const int result = target->item->set(target->index, assignment->values);
  if (result != RESULT_OK) return ctx.SettingFailure(target->subject, result);
  return ReportDone(ctx, ItemJson(*target));
}

int RunAction(Context& ctx, const Args& args) {
  // The result is used without a null test, so args[0] must name an existing action.
  // RunNamedAction passes fixed names, and RunFamily looks the name up before it comes here.
  const Action* action = FindAction(args.at(0));
  if (args.size() > 1) return ctx.UsageError(std::string(action->key) + " takes no arguments");
  if (const int code = ctx.Connect(); code != kExitOk) return code;
  const int result = action->run();
  if (result != RESULT_OK) return ctx.SettingFailure(action->key, result);
  return ReportDone(ctx, {{"action", action->key}});
}

namespace {

// "battery", "battery mdo", "battery mdo High Low", "poe port 2 off".
int RunFamily(Context& ctx, const std::string& family, const Args& args) {
  // The bare family name shows its status: "battery" does the same as "status battery".
  if (args.empty()) return RunStatus(ctx, {family});
  Args qualified = args;
  // Adds the family to the name, so "battery mdo" becomes "battery.mdo" and RunGet or RunSet can
  // resolve it as if it had been typed in full.
  qualified[0] = family + "." + args[0];
  // Actions are tried before items, so an action would win over an item with the same key.
  if (FindAction(qualified[0]) != nullptr) return RunAction(ctx, qualified);
  const Item* item = FindItem(qualified[0]);
  if (item == nullptr) {
    return ctx.UsageError(family + ": unknown item \"" + args[0] + "\"" + DidYouMean(args[0], FamilyNames(family)));
  }
  // What follows the item and its index: nothing or one of several fields
  // reads ("battery mdo mdo1"); values set.
  const size_t indexArgs = item->index.Used() ? 1 : 0;
  // Counts the words after the item and its index: "port 2 off" gives 2 - 1 = 1. The min keeps the
  // unsigned subtraction from wrapping: "port" alone gives 0 - 0 = 0, not a huge number.
  const size_t rest = args.size() - 1 - std::min(args.size() - 1, indexArgs);
  // A field name means reading only when the item has several fields. With a single field, the one
  // word left is taken as its value.
  const bool namesField = rest == 1 && item->fields.size() > 1 && FindField(*item, args.back()) != nullptr;
  // A missing index also ends in RunGet, which reports it: "poe port" leaves no words, and
  // ResolveTarget then asks for the number.
  return rest == 0 || namesField ? RunGet(ctx, qualified) : RunSet(ctx, qualified);
}

}  // namespace

int RunBattery(Context& ctx, const Args& args) { return RunFamily(ctx, "battery", args); }
int RunPoe(Context& ctx, const Args& args) { return RunFamily(ctx, "poe", args); }

}  // namespace kavrelctl
