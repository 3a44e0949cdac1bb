// SPDX-License-Identifier: MIT
// What kavreld makes of the frames that pass through it, decided with the
// library's own routing table: which requests it forwards and which it may
// answer itself, which received packets are notifications, and which reply
// answers the request on the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "frame_reader.h"

namespace kavrel::catalogue {
enum class Controller;  // catalogue.h
}  // namespace kavrel::catalogue

namespace kavreld {

using Bytes = std::vector<uint8_t>;

// A checked packet as the frame reader delivered it: the header fields and
// data, and the whole packet (checksum included) they point into.
struct Received {
  kavrel::Packet packet;
  const uint8_t* bytes = nullptr;
  size_t length = 0;
};

enum class RequestKind {
  kQuery,       // reads only
  kSetting,     // changes the controller: never forwarded from the read-only socket
  kUnroutable,  // no reply would ever be routed back: not forwarded
};

struct RequestInfo {
  RequestKind kind = RequestKind::kUnroutable;
  int timeoutMs = 0;  // how long the library waits for the reply
};

RequestInfo ClassifyRequest(const Received& request);

// What the read-only socket forwards: exactly one query of the routing table
// with the data length that query has, or a pass-through holding exactly one
// inner frame, a read of the battery module with its data length, its length
// field and checksum right. Anything else is answered by kavreld itself.
bool IsStrictQuery(const Received& request);

// The controller a request is for. A request that times out counts against
// its client only when that controller answers others meanwhile.
using kavrel::catalogue::Controller;
Controller ControllerOf(const Bytes& request);
// The controller a reply shows present: a pass-through reply without an
// inner frame comes from the main board alone.
Controller ControllerAnswering(const Bytes& request, const kavrel::Packet& reply);

// The answer to a refused setting: its acknowledgement with status 0 (or, for
// the battery module, a pass-through reply without an inner frame), which the
// caller's library returns as RESULT_FAILED.
Bytes RefusalFrame(const Received& request);

enum class EventSource { kKey, kSystemAlarm, kBatteryAlarm };

struct Notification {
  EventSource source;
  uint8_t value;
};

// A notification the library would hand to a callback (the key with any value).
std::optional<Notification> AsNotification(const kavrel::Packet& packet);

// The one place that decides whether a received packet is the reply the
// library would route to the slot of the request on the line.
bool AnswersRequest(const Bytes& request, const kavrel::Packet& reply);

// The frame of a packet (checksum included), as sent on the line.
Bytes FrameOf(const uint8_t* packet, size_t length);

}  // namespace kavreld
