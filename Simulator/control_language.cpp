// SPDX-License-Identifier: MIT
#include "control_language.h"

#include <algorithm>
#include <chrono>
#include <sstream>

namespace kavrel::sim {

namespace {
// Turns one line of text into an action on the simulated controllers and a reply. ExecuteControl
// splits the line, finds the first word in kCommands and calls that row's runner with the
// remaining words and a Context. Runners change controller state and faults at once, but they only
// describe effects on the line itself: bytes to write, a hang-up or a reset come back in the
// ControlOutcome for the caller to carry out. ControlHelp builds its text from the same table, so
// a new row is both callable and listed.
struct Context {
  Controller& controller;
  FaultSet& faults;
  LineCounts counts;
};

using Runner = ControlOutcome (*)(const Words& args, Context& context);

// One command: the name is matched exactly, while syntax and help serve only the help text.
struct CommandSpec {
  const char* name;
  const char* syntax;
  const char* help;
  Runner run;
};

// An outcome with a reply and no effect on the line.
ControlOutcome Answer(std::string text) { return {std::move(text), {}, false}; }

// The notifications the controllers send unasked, with their usual value.
struct NotificationKind {
  const char* name;
  uint8_t defaultValue;
};
// A kind listed here needs a branch in NotificationFrame too, because the runners dereference that
// result once a value was found here.
constexpr NotificationKind kNotifications[] = {{"key", 0x81}, {"alarm", 0x01}, {"battery", 0x01}};
// RunFlood builds its whole output in memory, so this also bounds the size of that buffer.
constexpr long kMaxFlood = 100000;
// Ten years of 365 days, 315360000 seconds.
constexpr long kMaxAdvanceSeconds = 10L * 365 * 24 * 3600;

// Only the battery event has an inner checksum to spoil; the flag has no effect on the other
// kinds.
std::optional<Bytes> NotificationFrame(const std::string& kind, uint8_t value,
                                       bool badInnerChecksum) {
  if (kind == "key") return FrameOf(PacketOf(KeyNotification(value)));
  if (kind == "alarm") return FrameOf(PacketOf(AlarmNotification(value)));
  if (kind == "battery") return FrameOf(PacketOf(BatteryEvent(value), badInnerChecksum));
  return std::nullopt;
}

std::optional<uint8_t> DefaultNotificationValue(const std::string& kind) {
  for (const NotificationKind& notification : kNotifications) {
    if (kind == notification.name) return notification.defaultValue;
  }
  return std::nullopt;
}

// The value word at index, or the kind's usual value when absent.
std::optional<uint8_t> NotificationValue(const Words& args, size_t index) {
  // Reads the first word, so the caller must make sure that there is one. An unknown kind ends
  // here even when a value was given.
  const auto fallback = DefaultNotificationValue(args[0]);
  if (!fallback || args.size() <= index) return fallback;
  const auto value = ParseNumber(args[index], 0, 255);
  if (!value) return std::nullopt;
  return static_cast<uint8_t>(*value);
}

ControlOutcome RunNotify(const Words& words, Context&) {
  Words args = words;
  // The word is taken off only for battery. "notify battery bad-checksum" therefore sends the
  // usual value 1, while "notify key bad-checksum" leaves the word to be parsed as a number and
  // ends in the usage error.
  const bool badChecksum =
      args.size() >= 2 && args[0] == "battery" && args.back() == "bad-checksum";
  if (badChecksum) args.pop_back();
  // Tests for an empty list before NotificationValue reads the kind, and refuses words left over
  // after the value.
  const auto value = args.empty() || args.size() > 2 ? std::nullopt : NotificationValue(args, 1);
  if (!value) return Answer(Error("usage: notify key|alarm|battery [VALUE] [bad-checksum]"));
  return {"ok", *NotificationFrame(args[0], *value, badChecksum), false};
}

// "flood key 3" puts three copies of the frame for 0x81 into the output.
ControlOutcome RunFlood(const Words& args, Context&) {
  const auto count = args.size() >= 2 ? ParseNumber(args[1], 1, kMaxFlood) : std::nullopt;
  // A bad count leaves the value empty as well, so one test below covers every wrong argument.
  const auto value = count && args.size() <= 3 ? NotificationValue(args, 2) : std::nullopt;
  if (!value) return Answer(Error("usage: flood key|alarm|battery COUNT(1..100000) [VALUE]"));
  const Bytes frame = *NotificationFrame(args[0], *value, false);
  ControlOutcome outcome{"ok", {}, false};
  // Reserving the full size first avoids repeated regrowth during a long flood.
  outcome.output.reserve(frame.size() * static_cast<size_t>(*count));
  for (long i = 0; i < *count; ++i)
    outcome.output.insert(outcome.output.end(), frame.begin(), frame.end());
  return outcome;
}

// The bytes go out exactly as typed, with no framing, escaping or checksum added, so broken frames
// can be sent too.
ControlOutcome RunSend(const Words& args, Context&) {
  const auto bytes = ParseHexBytes(args);
  if (!bytes || bytes->empty())
    return Answer(Error("usage: send HEX... (e.g. send F1 00 02 F2 or send F10002F2)"));
  return {"ok", *bytes, false};
}

ControlOutcome RunGet(const Words& args, Context& context) {
  if (args.empty()) return Answer(Error("usage: get ITEM"));
  const Item* item = context.controller.registry.items.Find(args[0]);
  if (!item) return Answer(Error("unknown item " + args[0]));
  // Words after the item name go to the getter, which is how an item can take a register.
  return Answer(item->get(Words(args.begin() + 1, args.end())));
}

ControlOutcome RunSet(const Words& args, Context& context) {
  if (args.empty()) return Answer(Error("usage: set ITEM VALUE"));
  const Item* item = context.controller.registry.items.Find(args[0]);
  if (!item) return Answer(Error("unknown item " + args[0]));
  // A read-only item has no setter, so this test must come before the call below.
  if (!item->set) return Answer(Error(args[0] + " is read-only"));
  return Answer(item->set(Words(args.begin() + 1, args.end())));
}

// Moves the shared model clock forward by 0 seconds or more; there is no way to move it back.
ControlOutcome RunAdvance(const Words& args, Context& context) {
  const auto seconds =
      args.size() == 1 ? ParseNumber(args[0], 0, kMaxAdvanceSeconds) : std::nullopt;
  if (!seconds) return Answer(Error("usage: advance SECONDS"));
  context.controller.clock.Advance(std::chrono::seconds(*seconds));
  return Answer("ok");
}

ControlOutcome RunPowerCycle(const Words& args, Context& context) {
  if (!args.empty()) return Answer(Error("power-cycle takes no arguments"));
  context.controller.PowerCycle();
  return Answer("ok");
}

ControlOutcome RunBattery(const Words& args, Context& context) {
  return Answer(BatteryCommand(context.controller.battery, args));
}

ControlOutcome RunPoe(const Words& args, Context& context) {
  return Answer(PoeCommand(context.controller.poe, args));
}

// The words clear and list count only when they stand alone. Anything else goes to FaultSet::Add,
// so "clear x" comes back as an unknown fault kind.
ControlOutcome RunFault(const Words& args, Context& context) {
  if (args.size() == 1 && args[0] == "clear") {
    context.faults.Clear();
    return Answer("ok");
  }
  if (args.size() == 1 && args[0] == "list") return Answer(context.faults.List());
  return Answer(context.faults.Add(args));
}

// Reads the counts handed in with this line; nothing here changes them.
ControlOutcome RunRequests(const Words& args, Context& context) {
  if (args.size() == 1 && args[0] == "settings") return Answer(std::to_string(context.counts.settings));
  if (!args.empty()) return Answer(Error("requests takes no argument but settings"));
  return Answer(std::to_string(context.counts.requests));
}

ControlOutcome RunHangup(const Words& args, Context&) {
  if (!args.empty()) return Answer(Error("hangup takes no arguments"));
  return {"ok", {}, true};
}

// Touches no controller itself. It only raises the flag, and the caller has to renew the
// controllers and drop the faults.
ControlOutcome RunReset(const Words& args, Context&) {
  if (!args.empty()) return Answer(Error("reset takes no arguments"));
  ControlOutcome outcome = Answer("ok");
  outcome.reset = true;
  return outcome;
}

ControlOutcome RunHelp(const Words&, Context&) { return Answer(ControlHelp()); }

const CommandSpec kCommands[] = {
    {"help", "", "this list", RunHelp},
    {"get", "ITEM [REG]", "read an item (items below)", RunGet},
    {"set", "ITEM VALUE...", "change an item", RunSet},
    {"advance", "SECONDS",
     "move the controllers' clocks on (RTC, watchdog, G-sensor, battery delay)", RunAdvance},
    {"power-cycle", "", "power off and on: settings come back from flash, RTC runs on",
     RunPowerCycle},
    {"reset", "",
     "every controller as at start (values, flash, clocks, PoE devices, battery attached), "
     "no fault pending; requests count on",
     RunReset},
    {"notify", "key|alarm|battery [VALUE] [bad-checksum]",
     "send a notification (defaults: key 0x81, alarm 1, battery 1; bad-checksum: battery only)",
     RunNotify},
    {"flood", "key|alarm|battery COUNT [VALUE]", "send COUNT notifications back to back", RunFlood},
    {"send", "HEX...", "write raw bytes to the line at once", RunSend},
    {"battery", "attach|detach [empty|silent]",
     "connect or remove the battery module; detached it gets an empty reply (default) or none",
     RunBattery},
    {"poe", "plug PORT CLASS [WATTS] | unplug PORT",
     "put a powered device on a PoE port or remove it", RunPoe},
    {"fault", "KIND [ARGS] [count N|always] | clear | list",
     "disturb the next reply(s) that the fault fits (kinds below)", RunFault},
    {"requests", "[settings]",
     "number of request frames received; settings: of settings answered (battery module's too)", RunRequests},
    {"hangup", "", "close the line: the device vanishes", RunHangup},
};

// Splits at any white space, so repeated blanks and a trailing carriage return yield no empty
// words.
Words SplitWords(const std::string& line) {
  std::istringstream stream(line);
  Words words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// Pads to the width but keeps at least one blank: with width 20, a text of 4 characters becomes 20
// long and one of 25 becomes 26.
std::string Column(std::string text, size_t width) {
  text.resize(std::max(text.size() + 1, width), ' ');
  return text;
}
}  // namespace

ControlOutcome ExecuteControl(const std::string& line, Controller& controller, FaultSet& faults,
                              LineCounts counts) {
  const Words words = SplitWords(line);
  // A blank line has no first word, so it must be turned away before the lookup reads one.
  if (words.empty()) return Answer(Error("empty command"));
  Context context{controller, faults, counts};
  for (const CommandSpec& command : kCommands) {
    if (words[0] == command.name)
      return command.run(Words(words.begin() + 1, words.end()), context);
  }
  return Answer(Error("unknown command " + words[0] + " (try help)"));
}

std::string ControlHelp() {
  std::string text =
      "Commands (one per line; each reply is one line: ok, a value, or error: ...;\n"
      "numbers are decimal or 0x hexadecimal):\n";
  for (const CommandSpec& command : kCommands) {
    text +=
        "  " + Column(std::string(command.name) + " " + command.syntax, 52) + command.help + "\n";
  }
  text += "Fault kinds (fault KIND [ARGS] [count N|always]; default count 1):\n";
  text += FaultSet::Help();
  text +=
      "Items (get ITEM, set ITEM VALUE; bytes as on the wire, in decimal) with their defaults:\n";
  // The defaults come from a newly built controller, so the list does not change with the state of
  // the running one.
  const Controller fresh;
  for (const Item& item : fresh.registry.items.all()) {
    // Items that opt out of a default show a dash, and their getter is not called.
    const std::string value = item.showDefault ? item.get({}) : "-";
    const std::string access = item.set ? "" : " (read-only)";
    text += "  " + Column(item.name, 20) + Column(value, 12) + item.help + access + "\n";
  }
  // Drops the final line break, so the text ends like any other reply.
  text.pop_back();
  return text;
}

}  // namespace kavrel::sim
