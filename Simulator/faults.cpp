// SPDX-License-Identifier: MIT
#include "faults.h"

#include <algorithm>

#include "frame.h"

namespace kavrel::sim {

namespace {
using Kind = FaultSet::Kind;
using Fault = FaultSet::Fault;

// Which replies a fault fits; a setting request fault fits no reply, it acts
// before the controller sees the request.
enum class Scope { kAnyReply, kSettingReply, kBatteryReply, kSettingRequest };

// Fills the fault's arguments from the words after the kind; "" or an error.
using ArgumentParser = std::string (*)(const Words& args, Fault& fault);

// A row of kKinds gives a fault its control name, the replies it fits and the parser for its
// words. Add finds the row by name, while Take and Describe find it by kind. The effect itself is
// not in the row: FaultyPacket changes content, FaultyTransmission changes framing and timing, and
// Shape and Refusal deal with the rest.
struct KindSpec {
  const char* name;
  Kind kind;
  Scope scope;
  const char* syntax;
  const char* help;
  ArgumentParser parse;
};

constexpr long kMaxPauseMs = 60000;
constexpr long kDefaultSplitPauseMs = 20;
constexpr long kDefaultUnterminatedPauseMs = 50;
constexpr long kMaxPieces = 64;
const Bytes kDefaultGarbage{0x00, 0x55, 0xAA, 0xF2};
constexpr uint8_t kBadEscape[] = {kEscape, 0x04};
// The position in this list is the value that ParseInnerHeader stores and that ApplyInnerHeader
// and Describe read back, so the order must match in all three.
const char* const kInnerFields[] = {"device", "command", "address"};

std::string NoArguments(const Words& args, Fault&) {
  return args.empty() ? "" : "takes no arguments";
}

// Must be the last argument of its fault, since any word after the pause is refused. A missing
// word selects the fallback.
std::string OptionalPause(const Words& args, size_t index, long fallback, Fault& fault) {
  if (args.size() <= index) {
    fault.pauseMs = fallback;
    return "";
  }
  const auto pause = ParseNumber(args[index], 0, kMaxPauseMs);
  if (!pause || args.size() > index + 1) return "expected a pause of 0..60000 ms";
  fault.pauseMs = *pause;
  return "";
}

std::string ParseLength(const Words& args, Fault& fault) {
  if (args.size() != 1 || (args[0] != "+1" && args[0] != "-1")) return "expected +1 or -1";
  // Only the sign matters later: plus adds a byte, minus removes one.
  fault.value = args[0] == "+1" ? 1 : -1;
  return "";
}

std::string ParseDelay(const Words& args, Fault& fault) {
  const auto delay = args.size() == 1 ? ParseNumber(args[0], 0, kMaxPauseMs) : std::nullopt;
  if (!delay) return "expected a delay of 0..60000 ms";
  fault.value = *delay;
  return "";
}

std::string ParseGarbage(const Words& args, Fault& fault) {
  const auto bytes = ParseHexBytes(args);
  if (!bytes) return "expected hexadecimal bytes";
  // No words parse to no bytes, which selects the default; bad hexadecimal has already been
  // refused above.
  fault.bytes = bytes->empty() ? kDefaultGarbage : *bytes;
  return "";
}

std::string ParseStatus(const Words& args, Fault& fault) {
  const auto status = args.size() == 1 ? ParseNumber(args[0], 0, 255) : std::nullopt;
  if (!status) return "expected a status byte 0..255";
  fault.value = *status;
  return "";
}

// "split 3" stores 3 pieces with the default pause of 20 ms, and "split 3 100" stores a pause of
// 100 ms.
std::string ParseSplit(const Words& args, Fault& fault) {
  const auto pieces = args.empty() ? std::nullopt : ParseNumber(args[0], 2, kMaxPieces);
  if (!pieces) return "expected 2..64 pieces";
  fault.value = *pieces;
  return OptionalPause(args, 1, kDefaultSplitPauseMs, fault);
}

std::string ParseUnterminated(const Words& args, Fault& fault) {
  return OptionalPause(args, 0, kDefaultUnterminatedPauseMs, fault);
}

std::string ParseInnerHeader(const Words& args, Fault& fault) {
  // With no word the value keeps what a new Fault starts with.
  if (args.empty()) return "";
  const auto field = std::find(std::begin(kInnerFields), std::end(kInnerFields), args[0]);
  if (args.size() > 1 || field == std::end(kInnerFields)) {
    return "expected device, command or address";
  }
  fault.value = field - std::begin(kInnerFields);
  return "";
}

std::string ParseRefuse(const Words& args, Fault& fault) {
  const auto device = args.size() == 2 ? ParseNumber(args[0], 0, 255) : std::nullopt;
  const auto address = args.size() == 2 ? ParseNumber(args[1], 0, 255) : std::nullopt;
  if (!device || !address) return "expected a device and an address, 0..255 each";
  // Device first, then address: Refusal compares these two bytes with the request in the same
  // order.
  fault.bytes = {static_cast<uint8_t>(*device), static_cast<uint8_t>(*address)};
  return "";
}

// The help lists the kinds in this order, and SpecOf falls back on the first row.
const KindSpec kKinds[] = {
    {"silent", Kind::kSilent, Scope::kAnyReply, "", "no reply", NoArguments},
    {"other-reply", Kind::kOtherReply, Scope::kAnyReply, "",
     "the reply to another command (MCU version, or HW version when that was asked)", NoArguments},
    {"status", Kind::kStatus, Scope::kSettingReply, "VALUE",
     "this status byte in the next setting acknowledgement (battery module's too)", ParseStatus},
    {"inner-header", Kind::kInnerHeader, Scope::kBatteryReply, "[device|command|address]",
     "battery module reply with another device (default), command or address", ParseInnerHeader},
    {"inner-short", Kind::kInnerShort, Scope::kBatteryReply, "",
     "battery module reply without data bytes (6-byte inner frame)", NoArguments},
    {"inner-checksum", Kind::kInnerChecksum, Scope::kBatteryReply, "",
     "battery module reply with a wrong inner checksum", NoArguments},
    {"length", Kind::kLength, Scope::kAnyReply, "+1|-1",
     "one data byte more (00) or less, checksum still right", ParseLength},
    {"checksum", Kind::kChecksum, Scope::kAnyReply, "", "a wrong packet checksum", NoArguments},
    {"escape", Kind::kEscape, Scope::kAnyReply, "", "an invalid escape F0 04 after the header",
     NoArguments},
    {"garbage", Kind::kGarbage, Scope::kAnyReply, "[HEX...]",
     "these bytes before the start byte (default 00 55 AA F2)", ParseGarbage},
    {"unterminated", Kind::kUnterminated, Scope::kAnyReply, "[PAUSE_MS]",
     "half a frame without end byte, then after the pause (default 50) the good frame",
     ParseUnterminated},
    {"split", Kind::kSplit, Scope::kAnyReply, "PIECES [PAUSE_MS]",
     "the frame written in 2..64 pieces with pauses (default 20 ms)", ParseSplit},
    {"delay", Kind::kDelay, Scope::kAnyReply, "MS", "wait MS milliseconds before replying",
     ParseDelay},
    {"refuse", Kind::kRefuse, Scope::kSettingRequest, "DEVICE ADDRESS",
     "leave the setting to this device (0 main board, 11 PoE) and address undone, acknowledged with status 0",
     ParseRefuse},
};

const KindSpec* FindKind(const std::string& name) {
  for (const KindSpec& spec : kKinds) {
    if (name == spec.name) return &spec;
  }
  return nullptr;
}

// Returns a reference, so it needs a row even for a kind without one; the first row fills that
// gap.
const KindSpec& SpecOf(Kind kind) {
  for (const KindSpec& spec : kKinds) {
    if (spec.kind == kind) return spec;
  }
  return kKinds[0];
}

// Decides from the original reply whether a fault may act on it and use up one of its counts.
bool Fits(Scope scope, const Reply& reply) {
  switch (scope) {
    case Scope::kAnyReply:
      return true;
    case Scope::kSettingReply:
      // A battery module setting travels inside a pass-through reply, so the inner command has to
      // be checked as well as the outer one.
      return reply.message.command == kCommandWrite ||
             (reply.inner && reply.inner->command == kCommandWrite);
    case Scope::kBatteryReply:
      return reply.inner.has_value();
    case Scope::kSettingRequest:
      // Keeps Take from using up a refuse fault, which Refusal counts down itself.
      return false;
  }
  return false;
}

// Splits "count N" or "always" off the end of the arguments.
std::string TakeRepeat(Words& args, long& remaining) {
  // One use is the default, and -1 stands for no limit. "split 4 count 2" leaves just "4" in the
  // arguments and 2 here.
  remaining = 1;
  if (!args.empty() && args.back() == "always") {
    remaining = -1;
    args.pop_back();
  } else if (args.size() >= 2 && args[args.size() - 2] == "count") {
    const auto count = ParseNumber(args.back(), 1, 1000000);
    if (!count) return "count must be 1..1000000";
    remaining = *count;
    args.resize(args.size() - 2);
  }
  return "";
}

// Points into the given vector, so the result is good only while that vector is unchanged. Null
// means that no fault of this kind is present.
const Fault* Find(const std::vector<Fault>& faults, Kind kind) {
  for (const Fault& fault : faults) {
    if (fault.kind == kind) return &fault;
  }
  return nullptr;
}

// When both messages are settings the inner one gets the status. A reply without data stays as it
// is, since there is no status byte to replace.
void ApplyStatus(Reply& reply, uint8_t status) {
  Message* target = nullptr;
  if (reply.message.command == kCommandWrite) target = &reply.message;
  if (reply.inner && reply.inner->command == kCommandWrite) target = &*reply.inner;
  if (target && !target->data.empty()) target->data[0] = status;
}

void ApplyInnerHeader(Message& inner, long field) {
  // The exclusive-or turns 0 into the battery's number and that number back into 0, so the reply
  // always names the other inner device.
  if (field == 0) inner.device ^= kDeviceBattery;  // module controller <-> smart battery
  if (field == 1) inner.command = inner.command == kCommandRead ? kCommandWrite : kCommandRead;
  if (field == 2) ++inner.address;
}

// Takes the checksum off, changes the data and computes a new one, so that the length is the only
// thing wrong with the packet. Removing a byte stops at kMinPacket, so a reply without data keeps
// its header.
void ApplyLength(Bytes& packet, long change) {
  packet.pop_back();  // checksum
  if (change > 0) packet.push_back(0x00);
  if (change < 0 && packet.size() > kMinPacket) packet.pop_back();
  packet.push_back(Crc8(packet.data(), packet.size()));
}

// The packet after the faults that change its content.
Bytes FaultyPacket(Reply reply, const std::vector<Fault>& taken) {
  // The reply is a copy, so the changes here do not reach the caller's. Content is changed before
  // PacketOf runs, which lets the checksums cover the altered bytes.
  if (const Fault* status = Find(taken, Kind::kStatus)) {
    ApplyStatus(reply, static_cast<uint8_t>(status->value));
  }
  if (reply.inner) {
    if (const Fault* header = Find(taken, Kind::kInnerHeader)) {
      ApplyInnerHeader(*reply.inner, header->value);
    }
    if (Find(taken, Kind::kInnerShort)) reply.inner->data.clear();
  }
  Bytes packet = PacketOf(reply, Find(taken, Kind::kInnerChecksum) != nullptr);
  if (const Fault* length = Find(taken, Kind::kLength)) ApplyLength(packet, length->value);
  // Comes after the length change, which would otherwise compute a good checksum again. Flipping
  // all bits always gives a value different from the right one.
  if (Find(taken, Kind::kChecksum)) packet.back() ^= 0xFF;
  return packet;
}

// Cuts the frame into nearly equal pieces without losing a byte: 10 bytes in 4 pieces end at 2, 5,
// 7 and 10, giving sizes 2, 3, 2 and 3.
std::vector<Piece> SplitFrame(const Bytes& frame, long pieces, std::chrono::milliseconds pause) {
  std::vector<Piece> result;
  // No more pieces than bytes, so no piece is empty.
  const size_t count = std::min(frame.size(), static_cast<size_t>(pieces));
  size_t begin = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t end = frame.size() * (i + 1) / count;
    // The pause is the wait before a piece, so the first has none of its own; FaultyTransmission
    // sets that one.
    result.push_back({Bytes(frame.begin() + begin, frame.begin() + end),
                      i == 0 ? std::chrono::milliseconds(0) : pause});
    begin = end;
  }
  return result;
}

// The pieces on the wire after the faults that change the framing and timing.
Transmission FaultyTransmission(const Bytes& packet, const std::vector<Fault>& taken) {
  Bytes frame = FrameOf(packet);
  if (Find(taken, Kind::kEscape)) {
    // Offset 4 lies behind the start byte, device, command and address, provided none of them was
    // escaped. The bytes go in after framing, as FrameOf would otherwise escape them properly.
    frame.insert(frame.begin() + 4, std::begin(kBadEscape), std::end(kBadEscape));
  }
  Transmission transmission;
  std::chrono::milliseconds framePause{0};
  if (const Fault* unterminated = Find(taken, Kind::kUnterminated)) {
    // The first half goes out without a wait, and the pause then falls before the whole frame that
    // follows.
    transmission.pieces.push_back({Bytes(frame.begin(), frame.begin() + frame.size() / 2), {}});
    framePause = std::chrono::milliseconds(unterminated->pauseMs);
  }
  const Fault* split = Find(taken, Kind::kSplit);
  std::vector<Piece> framePieces =
      split ? SplitFrame(frame, split->value, std::chrono::milliseconds(split->pauseMs))
            : std::vector<Piece>{{frame, {}}};
  // Set after the split, so that the wait after a half frame falls before the first piece only and
  // the split pauses stay between the others.
  framePieces.front().pause = framePause;
  transmission.pieces.insert(transmission.pieces.end(), framePieces.begin(), framePieces.end());
  if (const Fault* garbage = Find(taken, Kind::kGarbage)) {
    // The first piece is the half frame when there is one, so garbage precedes everything else
    // sent.
    Bytes& first = transmission.pieces.front().bytes;
    first.insert(first.begin(), garbage->bytes.begin(), garbage->bytes.end());
  }
  if (const Fault* delay = Find(taken, Kind::kDelay)) {
    // Kept apart from the pauses of the pieces, so a delay combines with a split or a half frame.
    transmission.delay = std::chrono::milliseconds(delay->value);
  }
  return transmission;
}

// Gives the fault in the words that Add accepts, such as "split 4 20 count 2". A garbage fault
// shows no bytes.
std::string Describe(const Fault& fault) {
  std::string text = SpecOf(fault.kind).name;
  switch (fault.kind) {
    case Kind::kLength:
      text += fault.value > 0 ? " +1" : " -1";
      break;
    case Kind::kDelay:
    case Kind::kStatus:
      text += " " + std::to_string(fault.value);
      break;
    case Kind::kSplit:
      text += " " + std::to_string(fault.value) + " " + std::to_string(fault.pauseMs);
      break;
    case Kind::kUnterminated:
      text += " " + std::to_string(fault.pauseMs);
      break;
    case Kind::kInnerHeader:
      text += std::string(" ") + kInnerFields[fault.value];
      break;
    case Kind::kRefuse:
      text += " " + std::to_string(fault.bytes[0]) + " " + std::to_string(fault.bytes[1]);
      break;
    default:
      break;
  }
  return text + (fault.remaining < 0 ? " always" : " count " + std::to_string(fault.remaining));
}
}  // namespace

// Stores a fault only after all its words have been parsed, so a faulty command leaves an earlier
// fault of the same kind in force.
std::string FaultSet::Add(const Words& words) {
  if (words.empty()) return Error("expected a fault kind");
  const KindSpec* spec = FindKind(words[0]);
  if (!spec) return Error("unknown fault kind " + words[0]);
  Words args(words.begin() + 1, words.end());
  Fault fault;
  fault.kind = spec->kind;
  // The repeat words must come off first, because the parsers refuse words they do not expect.
  std::string problem = TakeRepeat(args, fault.remaining);
  if (problem.empty()) problem = spec->parse(args, fault);
  if (!problem.empty()) return Error(std::string(spec->name) + ": " + problem);
  // At most one fault of each kind is kept. A second refuse therefore replaces the first even when
  // it names another address.
  faults_.erase(std::remove_if(faults_.begin(), faults_.end(),
                               [&](const Fault& old) { return old.kind == fault.kind; }),
                faults_.end());
  faults_.push_back(std::move(fault));
  return "ok";
}

std::string FaultSet::List() const {
  std::string text;
  for (const Fault& fault : faults_) text += (text.empty() ? "" : ", ") + Describe(fault);
  return text.empty() ? "none" : text;
}

// Returns copies of the faults that act on this reply and counts them down. With "silent count 1"
// and "split 4 count 2" pending, the first reply takes only silent, and the next two are split.
std::vector<Fault> FaultSet::Take(const Reply& reply) {
  std::vector<Fault> taken;
  const auto fits = [&](const Fault& fault) { return Fits(SpecOf(fault.kind).scope, reply); };
  const auto silent = std::find_if(faults_.begin(), faults_.end(), [&](const Fault& fault) {
    return fault.kind == Kind::kSilent && fits(fault);
  });
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    // A fitting silent fault is taken alone, so that the others do not use up a count on a reply
    // that is not sent.
    if (fits(*it) && (silent == faults_.end() || it == silent)) {
      taken.push_back(*it);
      // A fault set to always holds -1 and is never counted down.
      if (it->remaining > 0) --it->remaining;
    }
  }
  // Spent faults are removed after the loop, since erasing inside it would invalidate the
  // iterators in use, the one to the silent fault included.
  faults_.erase(std::remove_if(faults_.begin(), faults_.end(),
                               [](const Fault& fault) { return fault.remaining == 0; }),
                faults_.end());
  return taken;
}

// Returning nothing means that no reply is sent. Otherwise the faults taken for the original reply
// are applied in two stages, first to the packet and then to its frame.
std::optional<Transmission> FaultSet::Shape(
    const Reply& reply, const std::function<std::optional<Reply>()>& otherReply) {
  const std::vector<Fault> taken = Take(reply);
  if (Find(taken, Kind::kSilent)) return std::nullopt;
  // The callback runs only when this fault was taken; if it yields nothing, the original reply is
  // used.
  std::optional<Reply> other = Find(taken, Kind::kOtherReply) ? otherReply() : std::nullopt;
  const Bytes packet = FaultyPacket(other ? *other : reply, taken);
  return FaultyTransmission(packet, taken);
}

// To be asked before the controller handles the request: a result means that the setting must not
// be carried out and that this reply goes out in its place.
std::optional<Reply> FaultSet::Refusal(const Message& request) {
  if (request.command != kCommandWrite) return std::nullopt;
  const auto refuse = std::find_if(faults_.begin(), faults_.end(), [&](const Fault& fault) {
    return fault.kind == Kind::kRefuse && fault.bytes == Bytes{request.device, request.address};
  });
  if (refuse == faults_.end()) return std::nullopt;
  // An unlimited fault fails the first test and stays. A count of 2 drops to 1 and stays, and a
  // count of 1 drops to 0 and is erased, after which the iterator is no longer used.
  if (refuse->remaining > 0 && --refuse->remaining == 0) faults_.erase(refuse);
  return Reply{{request.device, request.command, request.address, {0}}, {}};
}

std::string FaultSet::Help() {
  std::string text;
  for (const KindSpec& spec : kKinds) {
    std::string usage = std::string(spec.name) + (*spec.syntax ? " " : "") + spec.syntax;
    // Pads to 40 columns with at least one blank. The template argument is spelled out because
    // size_t and the int 40 would not deduce to one type.
    usage.resize(std::max<size_t>(usage.size() + 1, 40), ' ');
    text += "    " + usage + spec.help + "\n";
  }
  return text;
}

}  // namespace kavrel::sim
