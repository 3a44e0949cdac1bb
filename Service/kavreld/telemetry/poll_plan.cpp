// SPDX-License-Identifier: MIT
#include "poll_plan.h"

#include <algorithm>

#include "battery_exchange.h"
#include "catalogue.h"
#include "frame.h"

namespace kavreld::telemetry {

namespace {

using kavrel::Slice;
using kavrel::catalogue::Item;

// Builds the table of reads from the catalogue, encodes a read as packet bytes and decodes its
// reply into numbers and texts. The table is made once, on first use: items become requests with
// readings, and items answered by the same transaction are merged. The same request then serves
// both directions, since its route and data make the packet and its route and readings check and
// cut the reply. Decoded values point at the request's readings, so the request must outlive them
// and its readings must not be moved meanwhile.
constexpr size_t kInnerData = 4;  // F1, device, command, address, then the data
constexpr size_t kInnerOverhead = 6;
constexpr size_t kMaxInnerReply = 128;
constexpr size_t kMaxRequest = 16;  // header, length and a framed battery module read

struct PollGroupSpec {
  const char* name;
  bool enabledByDefault;
  int defaultSeconds;  // 0: the poll interval
};

// The accelerometer is off by default: its values change all the time. The
// configuration (watchdog, power type) changes seldom and is read every five
// minutes.
constexpr int kConfigSeconds = 300;
// The order here is the order of PollGroups(), and the names must match the catalogue's pollGroup
// strings: an item naming a group not listed here is not polled.
constexpr PollGroupSpec kPollGroups[] = {{"power", true, 0}, {"battery", true, 0},           {"poe", true, 0},
                                         {"io", true, 0},    {"config", true, kConfigSeconds}, {"gsensor", false, 0}};

// The transaction that reads an item at an index: the getter's row on the
// line, or the pass-through exchange carrying the battery module's read.
ValueRequest RequestOf(const Item& item, int index) {
  const kavrel::Row& row = *item.route.row;
  ValueRequest request{item.controller, kavrel::Routes().routes[kavrel::SlotOf(row)], {}, {}, {}};
  // For the battery module the data stays empty; RequestPacket frames the read from these three
  // values, and replyLen later checks the answer's length.
  if (row.target.channel == kavrel::Channel::kBatteryModule) {
    request.inner = {row.target.device, row.address, row.replyLen};
  } else if (!item.route.data.empty()) {
    request.data = item.route.data;
  } else {
    uint8_t data[kavrel::kMaxRequestData] = {};
    // The index goes into the request only when the row takes exactly one argument. Otherwise the
    // request is the same for every index, and the index can matter only in cutting the reply.
    if (row.argCount == 1) {
      kavrel::PackArgs(row, {index}, data);
    } else {
      kavrel::PackArgs(row, {}, data);
    }
    request.data.assign(data, data + row.dataLen);
  }
  return request;
}

// The slice of the reply a metric takes: the field's slice, narrowed to the
// index's bit and to the metric's bits.
Slice SliceOf(const Item& item, size_t field, int index, const kavrel::catalogue::Metric& metric) {
  Slice slice = item.route.slices[field];
  if (item.route.indexPicksBit) {
    // With an index range of 1 to 4 and a slice at shift 0, index 3 gives shift 2: the third bit.
    slice.shift = static_cast<uint8_t>(slice.shift + index - item.index.lo);
    slice.bits = 1;
  }
  // This comes after the index step, so the metric's shift adds to the one already reached. Sign
  // and scale belong to the whole field, so a part of it is read as a plain unsigned number.
  if (metric.bits != 0) {
    slice.shift = static_cast<uint8_t>(slice.shift + metric.shift);
    slice.bits = metric.bits;
    slice.kind = Slice::kUnsigned;
    slice.scale = 1;
  }
  return slice;
}

std::vector<Reading> ReadingsOf(const Item& item, int index) {
  std::vector<Reading> readings;
  for (size_t i = 0; i < item.fields.size(); ++i) {
    const kavrel::catalogue::Field& field = item.fields[i];
    for (const kavrel::catalogue::Metric& metric : field.metrics) {
      const kavrel::vocabulary::Unit* unit = metric.unit != nullptr ? metric.unit : UnitOf(field);
      const std::string labelValue = metric.label == nullptr ? ""
                                     : item.index.Used()     ? std::to_string(index)
                                                             : metric.labelValue;
      // The reading keeps addresses inside the catalogue's item, which must stay in place as long
      // as the reading is used. The field is passed only for a whole-field metric, because its
      // text format would misread a few bits.
      readings.push_back({metric.name, metric.help, metric.label, labelValue, SliceOf(item, i, index, metric),
                          unit != nullptr ? static_cast<double>(unit->divisor) : 1.0,
                          metric.bits == 0 ? &field : nullptr, metric.byCode.empty() ? nullptr : &metric.byCode,
                          unit, metric.deadBand, &metric.states});
    }
  }
  return readings;
}

// Compares what is asked, not what is cut out of the answer, so requests that differ only in their
// readings count as the same.
bool SameTransaction(const ValueRequest& a, const ValueRequest& b) {
  return a.controller == b.controller && a.route.device == b.route.device && a.route.command == b.route.command &&
         a.route.address == b.route.address && a.data == b.data && a.inner.device == b.inner.device &&
         a.inner.address == b.inner.address;
}

// Readings that one transaction answers (the four ports of one status byte)
// share that transaction.
void AddRequest(PollGroup& group, ValueRequest request) {
  for (ValueRequest& known : group.requests) {
    if (SameTransaction(known, request)) {
      known.readings.insert(known.readings.end(), request.readings.begin(), request.readings.end());
      return;
    }
  }
  group.requests.push_back(std::move(request));
}

PollGroup BuildGroup(const PollGroupSpec& spec) {
  PollGroup group{spec.name, spec.enabledByDefault, spec.defaultSeconds, {}};
  for (const Item& item : kavrel::catalogue::Items()) {
    if (item.route.pollGroup == nullptr || group.name != item.route.pollGroup) continue;
    // An item without an index still needs one pass, made with index 0.
    const int first = item.index.Used() ? item.index.lo : 0;
    const int last = item.index.Used() ? item.index.hi : 0;
    for (int index = first; index <= last; ++index) {
      ValueRequest request = RequestOf(item, index);
      request.readings = ReadingsOf(item, index);
      AddRequest(group, std::move(request));
    }
  }
  return group;
}

std::vector<PollGroup> BuildGroups() {
  std::vector<PollGroup> groups;
  for (const PollGroupSpec& spec : kPollGroups) groups.push_back(BuildGroup(spec));
  return groups;
}

// A values reply must match its length exactly. A register reply needs only its leading byte here;
// DecodeReply then checks that it reaches the end of every slice. The other kinds carry no values
// to decode.
bool HasLength(const kavrel::Route& route, int dataLen) {
  switch (route.kind) {
    case kavrel::ReplyKind::kValues:
      return dataLen == route.replyLen;
    case kavrel::ReplyKind::kRegisters:
      return dataLen >= 1;
    case kavrel::ReplyKind::kAck:
    case kavrel::ReplyKind::kPassThrough:
      break;
  }
  return false;
}


// Does no length check itself: bytes must already be known to hold the slices. Values are
// appended, so earlier contents of the vector remain.
void DecodeReadings(const ValueRequest& request, const uint8_t* bytes, std::vector<Value>* values) {
  for (const Reading& reading : request.readings) {
    const int raw = kavrel::DecodeSlice(reading.slice, bytes);
    const std::vector<double>* byCode = reading.byCode;
    // The raw code is an index into the table: with three entries, codes 0 to 2 give a value and
    // code 3 is left out, without failing the other readings.
    if (byCode != nullptr && (raw < 0 || static_cast<size_t>(raw) >= byCode->size())) continue;
    // The divisor is a double, so raw 1234 with divisor 1000 gives 1.234. The text below is made
    // from the raw value, not from this number.
    const double number = byCode != nullptr ? (*byCode)[raw] : raw / reading.divisor;
    const std::string text = reading.field ? kavrel::catalogue::Text(*reading.field, raw) : std::to_string(raw);
    values->push_back({&reading, number, text});
  }
}

int DecodeBatteryReply(const ValueRequest& request, const kavrel::Packet& reply, std::vector<Value>* values) {
  // Data byte 0 is not used; the module's frame follows it.
  if (reply.nDataLen < 2) return RESULT_FAILED;
  uint8_t inner[kMaxInnerReply];
  int innerLen = static_cast<int>(sizeof inner);
  // innerLen goes in as the buffer's size and comes back as the length of the unpacked reply.
  int result = kavrel::AcceptInnerReply(reply.byData + 1, reply.nDataLen - 1, inner, &innerLen);
  if (result != RESULT_OK) return result;
  if (inner[1] != request.inner.device || inner[2] != COMMAND_READ || inner[3] != request.inner.address) {
    return RESULT_BAD_REPLY;
  }
  // The overhead is the four bytes before the data and two after it, so a replyLen of 2 needs 8
  // bytes in all.
  if (static_cast<size_t>(innerLen) != kInnerOverhead + request.inner.replyLen) return RESULT_FAILED;
  DecodeReadings(request, inner + kInnerData, values);
  return RESULT_OK;
}

}  // namespace

const char* ControllerName(Controller controller) {
  switch (controller) {
    case Controller::kMainBoard:
      return "the main-board controller";
    case Controller::kPse:
      return "the PoE controller";
    case Controller::kBatteryModule:
      return "the battery module";
  }
  return "unknown";
}

const std::vector<PollGroup>& PollGroups() {
  // C++ initialises a local static once even when threads race for it, and it lives until exit, so
  // pointers to its readings remain valid.
  static const std::vector<PollGroup> groups = BuildGroups();
  return groups;
}

ValueRequest FieldsRequest(const Item& item) {
  ValueRequest request = RequestOf(item, item.index.lo);
  for (size_t i = 0; i < item.fields.size(); ++i) {
    const kavrel::catalogue::Field& field = item.fields[i];
    // The name and help borrow the item's strings, so the item must outlive the request. With
    // divisor 1 and no unit the number is the decoded slice itself, and states is null here,
    // unlike in the polled readings.
    request.readings.push_back({field.key.c_str(), field.label.c_str(), nullptr, "", item.route.slices[i], 1.0, &field,
                                nullptr, nullptr, 0.0, nullptr});
  }
  return request;
}

int PollSchedule::SecondsOf(const PollGroup& group) const {
  const auto it = groupSeconds.find(group.name);
  // An override wins even over a group that is off by default: gsensor set to 5 runs every 5
  // seconds, and power set to 0 is off. Without overrides, config gives 300 and power the
  // schedule's own default.
  if (it != groupSeconds.end()) return it->second;
  if (!group.enabledByDefault) return 0;
  return group.defaultSeconds != 0 ? group.defaultSeconds : defaultSeconds;
}

std::vector<uint8_t> RequestPacket(const ValueRequest& request) {
  const kavrel::Route& route = request.route;
  std::vector<uint8_t> packet;
  packet.reserve(kMaxRequest);
  packet.insert(packet.end(), {route.device, route.command, route.address});
  if (request.controller == Controller::kBatteryModule) {
    // The module's packet, checksummed and framed, behind the length the frame
    // takes once escaped in the outer frame.
    uint8_t innerPacket[4] = {request.inner.device, COMMAND_READ, request.inner.address, 0};
    // The checksum covers the three bytes before it, so it is filled in last.
    innerPacket[3] = kavrel::Crc8(innerPacket, 3);
    uint8_t innerFrame[sizeof innerPacket + 2];
    const size_t innerLen = kavrel::WrapInnerFrame(innerFrame, innerPacket, sizeof innerPacket);
    const uint16_t escaped = kavrel::EscapedLength(innerFrame, innerLen);
    // The length goes low byte first, 7 as 07 00. It counts the escaped size although the frame is
    // appended unescaped, because the escaping happens when the outer frame is made.
    packet.push_back(static_cast<uint8_t>(escaped & 0xFF));
    packet.push_back(static_cast<uint8_t>(escaped >> 8));
    packet.insert(packet.end(), innerFrame, innerFrame + innerLen);
  } else {
    packet.insert(packet.end(), request.data.begin(), request.data.end());
  }
  return packet;
}

int DecodeReply(const ValueRequest& request, const kavrel::Packet& reply, std::vector<Value>* values) {
  const kavrel::Route& route = request.route;
  if (reply.byDevice != route.device || reply.byCommand != route.command || reply.byAddress != route.address) {
    return RESULT_FAILED;
  }
  if (request.controller == Controller::kBatteryModule) return DecodeBatteryReply(request, reply, values);
  if (!HasLength(route, reply.nDataLen)) return RESULT_FAILED;
  // A register read starts with one byte before the registers.
  const int skip = route.kind == kavrel::ReplyKind::kRegisters ? 1 : 0;
  // All slices are checked before any is decoded, so a failed reply adds no values. In a register
  // reply, a slice ending at byte 2 needs 3 data bytes because of the skipped one.
  for (const Reading& reading : request.readings) {
    if (skip + reading.slice.EndByte() > static_cast<size_t>(reply.nDataLen)) return RESULT_FAILED;
  }
  DecodeReadings(request, reply.byData + skip, values);
  return RESULT_OK;
}

int ReplyTimeoutMs(const ValueRequest& request) {
  return kavrel::ReplyWaitMs(request.route);
}

}  // namespace kavreld::telemetry
