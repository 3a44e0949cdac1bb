// SPDX-License-Identifier: MIT
// What the poller and the event hook hand to the publishers (Prometheus, MQTT).
// Everything here is called on the event loop's thread.
#pragma once

#include <chrono>
#include <vector>

#include "event_texts.h"
#include "poll_plan.h"

namespace kavreld::telemetry {

using WallClock = std::chrono::system_clock;

// One poll of a group: up when every read answered. values holds what this
// poll read and, for a read that missed once, the value it read before; a
// value whose read failed twice in a row is stale and left out.
struct GroupResult {
  const PollGroup* group = nullptr;
  bool up = false;
  WallClock::time_point time;
  std::vector<Value> values;
};

// Who asked for a transaction: a client, or kavreld itself (its poller and
// its probes of a controller that stopped answering).
enum class Requester { kClient, kKavreld };

struct Event {
  EventKind kind;
  int value;
  WallClock::time_point time;
};

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void OnGroup(const GroupResult& result) = 0;
  // A controller began or stopped answering.
  virtual void OnController(Controller controller, bool up) = 0;
  virtual void OnEvent(const Event& event) = 0;
};

}  // namespace kavreld::telemetry
