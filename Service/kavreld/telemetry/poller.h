// SPDX-License-Identifier: MIT
// Reads the poll plan's groups through the arbiter, one transaction at a time,
// each group at its own interval. One missed reply is asked again at the next
// poll, and the value it would have refreshed is kept meanwhile; a value goes
// stale (is dropped) when its own read has failed twice in a row. A controller
// is down after two missed replies in a row: its requests are skipped and one
// probe goes out every downRetrySeconds until it answers again. The PoE
// controller and the battery module sit behind the main board: while it is
// down nothing goes to them and they count as down too.
#pragma once

#include <systemd/sd-event.h>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "line_access.h"
#include "poll_plan.h"
#include "sink.h"

namespace kavreld::telemetry {

class Poller {
 public:
  Poller(sd_event* loop, LineAccess& line, const PollSchedule& schedule, Sink& sink);
  ~Poller();
  Poller(const Poller&) = delete;
  Poller& operator=(const Poller&) = delete;

  // Arms the timer; the first poll of every group runs at once.
  int Start();

  bool ControllerUp(Controller controller) const { return controllers_[static_cast<size_t>(controller)].up; }

 private:
  struct GroupRun {
    const PollGroup* group;
    uint64_t periodUsec;
    uint64_t dueUsec = 0;
    bool queued = false;
  };
  struct ControllerState {
    bool known = false;  // answered or failed at least once
    bool up = true;
    int misses = 0;      // missed replies in a row
    uint64_t retryUsec = 0;
  };
  // A request's latest values and its failures in a row.
  struct RequestState {
    std::vector<Value> values;
    int misses = 0;
  };
  struct Current {
    GroupRun* run = nullptr;
    size_t next = 0;
    GroupResult result;
  };

  static int OnTimer(sd_event_source* source, uint64_t usec, void* self);
  void QueueDueGroups(uint64_t now);
  void Rearm();
  void StartNextGroup();
  void SendNext();
  bool MaySend(Controller controller, uint64_t now);
  bool Reachable(Controller controller) const;
  void OnReply(int result, const kavrel::Packet* reply);
  void Answered(Controller controller);
  void Missed(Controller controller, uint64_t now);
  void MarkController(Controller controller, bool up, uint64_t now);
  void AddValues(const ValueRequest& request, bool fresh);
  void FinishGroup();
  uint64_t Now() const;

  sd_event* loop_;
  LineAccess& line_;
  Sink& sink_;
  uint64_t retryUsec_;
  std::vector<GroupRun> runs_;
  std::deque<GroupRun*> waiting_;
  Current current_;
  bool busy_ = false;
  std::array<ControllerState, kControllerCount> controllers_{};
  std::map<const ValueRequest*, RequestState> requests_;
  sd_event_source* timer_ = nullptr;
};

}  // namespace kavreld::telemetry
