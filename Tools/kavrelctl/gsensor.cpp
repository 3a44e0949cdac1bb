// SPDX-License-Identifier: MIT
// gsensor read/write/dump: register-level access to the accelerometer, with
// its register map. Registers 1 to 28 are reserved and never accessed; only
// read/write registers are written.
#include <charconv>
#include <cstdio>
#include <optional>

#include "Kavrel.h"
#include "commands.h"
#include "vocabulary.h"
#include "output.h"
#include "suggest.h"

namespace kavrelctl {

namespace {

// Lets a user read, write and list accelerometer registers by number or name, checking each
// request against the register table before the link is opened. RunGsensor picks the subcommand
// and hands it the arguments unchanged, so args[0] is still the subcommand's own word. Read and
// Dump collect text and JSON side by side and leave the choice between them to PrintRegisters. The
// block runs from the first to the last register after the reserved range: 29 to 57 makes 29
// bytes, which is also the size of the read buffers.
constexpr int kBlockLength = kLastGsensorRegister - kFirstGsensorBlockRegister + 1;
constexpr int kMaxWriteLength = 64;

// Null means the table has no such number; the callers turn that into a usage error or a failed
// test.
const GsensorRegister* FindRegister(int number) {
  for (const GsensorRegister& reg : kGsensorRegisters) {
    if (reg.number == number) return &reg;
  }
  return nullptr;
}

// The null test comes first, so that a register without one of its two names is passed over.
bool SameName(const std::string& word, const char* name) { return name != nullptr && SameWord(word, name); }

// A register by number (decimal or 0x hexadecimal) or by name.
const GsensorRegister* ParseRegister(const std::string& word) {
  // A word that reads as a number in range is settled here: if the table lacks it, the result is
  // null and no name is tried.
  if (const std::optional<int> number = ParseInteger(word, 0, kLastGsensorRegister, true)) return FindRegister(*number);
  for (const GsensorRegister& reg : kGsensorRegisters) {
    if (SameName(word, reg.name) || SameName(word, reg.otherName)) return &reg;
  }
  return nullptr;
}

// A byte in hexadecimal, "0A", "ff" or "0xFF".
std::optional<int> ParseHexByte(const std::string& word) {
  // from_chars does not accept a 0x prefix, so it is cut off here. "0x" alone is too short to
  // count as prefixed; it is parsed whole, stops at the x and is refused below.
  const bool prefixed = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  const std::string digits = prefixed ? word.substr(2) : word;
  if (digits.empty() || digits.size() > 2) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  // Parsing must use up the whole word: "1G" yields 1 but stops at the G, so it is refused.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::string HexText(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// Registers first..first+count-1 all exist and satisfy the test.
template <typename Test>
bool AllRegisters(int first, int count, Test test) {
  // A number absent from the table fails like one that fails the test. With Writable, four bytes
  // from register 44 cover 44 to 47 and pass; a fifth would reach 48, which is not read/write, and
  // the whole request is refused.
  for (int number = first; number < first + count; ++number) {
    const GsensorRegister* reg = FindRegister(number);
    if (reg == nullptr || !test(*reg)) return false;
  }
  return true;
}

bool Writable(const GsensorRegister& reg) { return std::string(reg.type) == "R/W"; }

// The value appears twice, as a number and as hexadecimal text: 10 gives "value": 10 and "text":
// "0A".
Json RegisterJson(const GsensorRegister& reg, int value) {
  return {{"register", reg.number}, {"name", reg.name},       {"type", reg.type},
          {"value", value},         {"text", HexText(value)}, {"description", reg.description}};
}

void PrintRegisters(const Context& ctx, const Json& registers, const std::string& text) {
  if (ctx.json()) {
    PrintJson({{"registers", registers}});
  } else {
    Print(text);
  }
}

int Read(Context& ctx, const Args& args) {
  const GsensorRegister* first = args.size() >= 2 && args.size() <= 3 ? ParseRegister(args[1]) : nullptr;
  if (first == nullptr) {
    return ctx.UsageError("gsensor read: give a register (0 or 29 to 57, or its name) and an optional count");
  }
  // A read must not run past the last register: from 40, 57 - 40 + 1 = 18 are available. Register
  // 0 stands alone because the reserved range follows it.
  const int available = first->number == 0 ? 1 : kLastGsensorRegister - first->number + 1;
  const std::optional<int> count = args.size() == 3 ? ParseInteger(args[2], 1, available) : std::optional<int>(1);
  if (!count) {
    return ctx.UsageError("gsensor read " + args[1] + ": count must be a number from 1 to " +
                          std::to_string(available));
  }
  // The arguments are checked before this point, so a mistyped command never opens the link.
  if (const int code = ctx.Connect(); code != kExitOk) return code;
  unsigned char bytes[kBlockLength] = {};
  const int result = GetGsensorData(first->number, bytes, *count);
  if (result != RESULT_OK) return ctx.Failure("gsensor read " + args[1], result);

  std::string text;
  Json json = Json::array();
  for (int i = 0; i < *count; ++i) {
    // The result is used without a null test, so the table must hold every number from the first
    // register of the block to the last.
    const GsensorRegister& reg = *FindRegister(first->number + i);
    json.push_back(RegisterJson(reg, bytes[i]));
    // A single register prints as its bare value, several as one "number name value" line each.
    text += *count == 1 ? HexText(bytes[i]) + "\n" : std::to_string(reg.number) + " " + reg.name + " " +
                                                         HexText(bytes[i]) + "\n";
  }
  PrintRegisters(ctx, json, text);
  return kExitOk;
}

int Write(Context& ctx, const Args& args) {
  const GsensorRegister* first = args.size() >= 3 ? ParseRegister(args[1]) : nullptr;
  // The subcommand and the register are not bytes. With fewer than three arguments this is zero or
  // less, but first is null then and the test below refuses the command.
  const int count = static_cast<int>(args.size()) - 2;
  // The null test has to come before first->number is used, and the length test keeps the bytes
  // within the buffer.
  if (first == nullptr || count > kMaxWriteLength || !AllRegisters(first->number, count, Writable)) {
    return ctx.UsageError("gsensor write: give a read/write register (29 to 42, 44 to 47, 49 or 56, or its name) "
                          "and one hexadecimal byte for it and each following read/write register");
  }
  unsigned char bytes[kMaxWriteLength] = {};
  // All bytes are parsed before anything is sent, so a bad third byte leaves the first two
  // unwritten as well.
  for (int i = 0; i < count; ++i) {
    const std::optional<int> value = ParseHexByte(args[static_cast<size_t>(i) + 2]);
    if (!value) {
      return ctx.UsageError("gsensor write: bad byte \"" + args[static_cast<size_t>(i) + 2] +
                            "\": expected hexadecimal 00 to FF, as FF or 0xFF");
    }
    bytes[i] = static_cast<unsigned char>(*value);
  }
  if (const int code = ctx.Connect(); code != kExitOk) return code;
  const int result = SetGsensorData(first->number, bytes, count);
  // Writing counts as changing a setting, so a refusal by the read-only socket gets its own
  // advice; Read uses the plain Failure.
  if (result != RESULT_OK) return ctx.SettingFailure("gsensor write " + args[1], result);
  if (ctx.json()) PrintJson({{"register", first->number}, {"result", "RESULT_OK"}});
  return kExitOk;
}

std::string TableLine(const std::string& num, const std::string& name, const std::string& type,
                      const std::string& value, const std::string& description) {
  char line[160];
  std::snprintf(line, sizeof line, "%-5s %-15s %-4s %-5s %s\n", num.c_str(), name.c_str(), type.c_str(),
                value.c_str(), description.c_str());
  return line;
}

// The register table as the G-Sensor page shows it: register 0, the reserved
// row, then registers 29 to 57 read in one transaction.
int Dump(Context& ctx, const Args& args) {
  if (args.size() != 1) return ctx.UsageError("gsensor dump takes no arguments");
  if (const int code = ctx.Connect(); code != kExitOk) return code;
  unsigned char deviceId = 0;
  unsigned char block[kBlockLength] = {};
  int result = GetGsensorData(0, &deviceId, 1);
  // The block is read only after register 0 succeeded, so result holds the first failure. Two
  // reads are needed because one read across both would touch the reserved registers.
  if (result == RESULT_OK) result = GetGsensorData(kFirstGsensorBlockRegister, block, kBlockLength);
  if (result != RESULT_OK) return ctx.Failure("gsensor dump", result);

  std::string text = TableLine("Num", "Name", "Type", "Value", "Description");
  Json json = Json::array();
  for (const GsensorRegister& reg : kGsensorRegisters) {
    // The block starts at its first register, not at 0: register 40 is block[40 - 29], that is
    // block[11]. A table entry between 1 and 28 would give a negative index.
    const int value = reg.number == 0 ? deviceId : block[reg.number - kFirstGsensorBlockRegister];
    text += TableLine(std::to_string(reg.number), reg.name, reg.type, HexText(value), reg.description);
    if (reg.number == 0) text += TableLine("1~28", "Reserved", "", "", "Reserved; do not access");
    json.push_back(RegisterJson(reg, value));
  }
  PrintRegisters(ctx, json, text);
  return kExitOk;
}

struct Subcommand {
  const char* name;
  int (*run)(Context&, const Args&);
};

const Subcommand kSubcommands[] = {{"read", Read}, {"write", Write}, {"dump", Dump}};

}  // namespace

int RunGsensor(Context& ctx, const Args& args) {
  std::vector<std::string> names;
  for (const Subcommand& sub : kSubcommands) {
    if (!args.empty() && SameWord(args[0], sub.name)) return sub.run(ctx, args);
    // Names gather as the loop passes them, so when no subcommand matches the list is complete for
    // the suggestion below.
    names.push_back(sub.name);
  }
  return ctx.UsageError("gsensor: expected read, write or dump" + (args.empty() ? "" : DidYouMean(args[0], names)));
}

std::vector<std::string> GsensorRegisterNames() {
  std::vector<std::string> names;
  for (const GsensorRegister& reg : kGsensorRegisters) names.push_back(reg.name);
  return names;
}

}  // namespace kavrelctl
