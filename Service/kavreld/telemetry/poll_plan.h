// SPDX-License-Identifier: MIT
// What the poller reads: every request it may send, grouped, and the values cut
// out of each reply with their metric names, units and utility texts. All of it
// is derived from the catalogue's items that have metrics: their line routes
// are the library's own command rows, and the request bytes and reply checks
// come from the library's routing table.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "catalogue.h"
#include "frame_reader.h"
#include "routes.h"
#include "transaction.h"
#include "value_formats.h"

namespace kavreld::telemetry {

// The three controllers on the line. The PoE controller and the battery module
// are reached through the main board, so nothing is asked of them while it is down.
using kavrel::catalogue::Controller;
using kavrel::catalogue::kControllerCount;
const char* ControllerName(Controller controller);  // for log lines

// The battery module's own request inside a pass-through exchange.
struct InnerRead {
  uint8_t device;
  uint8_t address;
  uint8_t replyLen;
};

// One number cut out of a reply, in the metric's base unit: the decoded slice
// divided by `divisor`, or for a setting's code the number the code stands
// for (a code without one gives no value). `field` renders the decoded slice as kavrelctl shows
// it; without one (a few bits of a field) the number reads as it is.
struct Reading {
  const char* name;   // metric name without the kavrel_ prefix; the JSON key
  const char* help;
  const char* label;  // "port" or "axis", or nullptr
  std::string labelValue;
  kavrel::Slice slice;
  double divisor;
  const kavrel::catalogue::Field* field;
  const std::vector<double>* byCode;  // null: not a code
  const kavrel::vocabulary::Unit* unit;  // the number's unit, or null
  double deadBand;  // the catalogue's: a smaller move is not published on MQTT
  const std::vector<const char*>* states;  // the catalogue's names of the codes; empty: a plain number
};

// One transaction on the line.
struct ValueRequest {
  Controller controller;
  kavrel::Route route;  // the pass-through route for the battery module
  std::vector<uint8_t> data;  // request data bytes (main board and PoE)
  InnerRead inner;            // battery module only
  std::vector<Reading> readings;
};

struct PollGroup {
  std::string name;  // "power", "battery", "poe", "io", "config", "gsensor": the MQTT topic's last part
  bool enabledByDefault;
  int defaultSeconds;  // 0: the poll interval
  std::vector<ValueRequest> requests;
};

// Every group the poller knows, in polling order.
const std::vector<PollGroup>& PollGroups();

// A read of an item outside the poll plan: one reading per field, named by
// the field's key and rendered by its format.
ValueRequest FieldsRequest(const kavrel::catalogue::Item& item);

// Which groups run and how often; 0 seconds switches a group off.
struct PollSchedule {
  int defaultSeconds = 10;
  std::map<std::string, int> groupSeconds;  // overrides by group name
  int downRetrySeconds = 60;                // a controller that does not answer is asked again this often

  // Seconds between two polls of the group, 0 when it is off.
  int SecondsOf(const PollGroup& group) const;
};

// A decoded value: the number in base units and the utility's text.
struct Value {
  const Reading* reading;
  double number;
  std::string text;
};

// The request packet without its checksum: device, command, address, data.
std::vector<uint8_t> RequestPacket(const ValueRequest& request);

// Checks a reply packet for the request and decodes its readings. Returns RESULT_OK and the values, or
// the result the library would have returned (RESULT_FAILED for a reply of the
// wrong length, the battery module's RESULT_BAD_REPLY, RESULT_BAD_CHECKSUM).
int DecodeReply(const ValueRequest& request, const kavrel::Packet& reply, std::vector<Value>* values);

// Milliseconds to wait for the reply, as the library does.
int ReplyTimeoutMs(const ValueRequest& request);

}  // namespace kavreld::telemetry
