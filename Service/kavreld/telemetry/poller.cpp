// SPDX-License-Identifier: MIT
#include "poller.h"

#include <syslog.h>

#include <algorithm>
#include <string>

#include "Kavrel.h"
#include "log.h"

namespace kavreld::telemetry {

namespace {
// Polls groups of controller requests over one line from an sd_event timer, one request in flight
// at a time. The timer queues the groups that are due, and SendNext walks the current group: it
// skips requests whose controller cannot be asked and submits the next one that can. OnReply
// decodes the reply, updates the controller's up or down state, adds the request's values to the
// group's result and moves on. busy_ and current_ tie these steps together: while a reply is
// awaited, the timer only adds to the waiting queue. Finished groups and controller changes go to
// the sink.
constexpr uint64_t kUsecPerSecond = 1000000;
// Timer slack: lets the loop fold the poller's wake-ups into others.
constexpr uint64_t kMaxAccuracyUsec = 250000;
// Missed replies in a row that make a value stale and a controller down: one
// miss is asked again at the next poll.
constexpr int kMissesBeforeStale = 2;

// For the other controllers, a result other than these two, such as a failed decode, still counts
// as an answer: the value is not refreshed, but the controller stays up.
bool NoAnswer(Controller controller, int result) {
  if (result == RESULT_TIMEOUT || result == RESULT_WRITE_FAILED) return true;
  // The main board answers for an absent battery module with an empty reply.
  return controller == Controller::kBatteryModule && result != RESULT_OK;
}
}  // namespace

Poller::Poller(sd_event* loop, LineAccess& line, const PollSchedule& schedule, Sink& sink)
    : loop_(sd_event_ref(loop)),
      line_(line),
      sink_(sink),
      retryUsec_(static_cast<uint64_t>(std::max(1, schedule.downRetrySeconds)) * kUsecPerSecond) {
  // runs_ is filled only here. waiting_ and current_ hold pointers into it, so adding a run later
  // could leave them dangling.
  for (const PollGroup& group : PollGroups()) {
    const int seconds = schedule.SecondsOf(group);
    // An interval of zero or less leaves the group without a run, so it is never polled.
    if (seconds > 0) runs_.push_back({&group, static_cast<uint64_t>(seconds) * kUsecPerSecond});
  }
}

Poller::~Poller() {
  sd_event_source_disable_unref(timer_);
  sd_event_unref(loop_);
}

// The loop's cached time: calls within one loop iteration see the same value.
uint64_t Poller::Now() const {
  uint64_t now = 0;
  sd_event_now(loop_, CLOCK_MONOTONIC, &now);
  return now;
}

int Poller::Start() {
  if (runs_.empty()) return 0;
  uint64_t shortest = runs_.front().periodUsec;
  for (const GroupRun& run : runs_) shortest = std::min(shortest, run.periodUsec);
  const uint64_t now = Now();
  for (GroupRun& run : runs_) run.dueUsec = now;
  // The slack is a tenth of the shortest period, capped: 1 s gives 100000 usec, and from 2.5 s
  // upwards it is 250000.
  const int r = sd_event_add_time(loop_, &timer_, CLOCK_MONOTONIC, now, std::min(kMaxAccuracyUsec, shortest / 10),
                                  &Poller::OnTimer, this);
  if (r < 0) return r;
  sd_event_source_set_description(timer_, "telemetry-poll");
  return 0;
}

int Poller::OnTimer(sd_event_source*, uint64_t, void* self) {
  auto* poller = static_cast<Poller*>(self);
  // Due times must move before Rearm takes their minimum, or the timer would be set to a moment
  // already past. When a request is in flight, OnReply starts the next group instead.
  poller->QueueDueGroups(poller->Now());
  poller->Rearm();
  if (!poller->busy_) poller->StartNextGroup();
  return 0;
}

void Poller::QueueDueGroups(uint64_t now) {
  for (GroupRun& run : runs_) {
    // With a 10 s period due at 100 s, a wake-up at 103 s gives max(110, 108) = 110 and keeps the
    // rhythm; one at 107 s gives max(110, 112) = 112.
    if (run.dueUsec > now) continue;
    // A poll that fell behind starts a new period rather than catching up.
    run.dueUsec = std::max(run.dueUsec + run.periodUsec, now + run.periodUsec / 2);
    // A group still waiting or running is not queued twice; this period's poll is dropped.
    if (run.queued) continue;
    run.queued = true;
    waiting_.push_back(&run);
  }
}

void Poller::Rearm() {
  uint64_t next = UINT64_MAX;
  for (const GroupRun& run : runs_) next = std::min(next, run.dueUsec);
  sd_event_source_set_time(timer_, next);
  // A one-shot source switches itself off when it fires, so it has to be enabled again each time.
  sd_event_source_set_enabled(timer_, SD_EVENT_ONESHOT);
}

void Poller::StartNextGroup() {
  // SendNext can finish a group without sending anything, when all its requests are skipped. busy_
  // is then still false and the next group gets its turn.
  while (!busy_ && !waiting_.empty()) {
    GroupRun* run = waiting_.front();
    waiting_.pop_front();
    current_ = Current{run, 0, GroupResult{run->group, true, WallClock::now(), {}}};
    SendNext();
  }
}

bool Poller::Reachable(Controller controller) const {
  return controllers_[static_cast<size_t>(Controller::kMainBoard)].up && controllers_[static_cast<size_t>(controller)].up;
}

// Not a pure question: for a controller that is down, a true result uses up its probe for this
// retry interval.
bool Poller::MaySend(Controller controller, uint64_t now) {
  const ControllerState& mainboard = controllers_[static_cast<size_t>(Controller::kMainBoard)];
  if (controller != Controller::kMainBoard && !mainboard.up) return false;
  ControllerState& state = controllers_[static_cast<size_t>(controller)];
  if (state.up) return true;
  if (now < state.retryUsec) return false;
  state.retryUsec = now + retryUsec_;  // this request is the probe
  return true;
}

// Skips what cannot be asked now; the group ends after its last request.
void Poller::SendNext() {
  const std::vector<ValueRequest>& requests = current_.run->group->requests;
  for (; current_.next < requests.size(); ++current_.next) {
    const ValueRequest& request = requests[current_.next];
    if (MaySend(request.controller, Now())) {
      // Set before the call, so that a reply delivered from inside it would not have its reset of
      // busy_ overwritten.
      busy_ = true;
      line_.SubmitLowPriority(RequestPacket(request), ReplyTimeoutMs(request),
                              [this](int result, const kavrel::Packet* reply) { OnReply(result, reply); });
      return;
    }
    AddValues(request, false);
  }
  FinishGroup();
}

void Poller::OnReply(int result, const kavrel::Packet* reply) {
  busy_ = false;
  const ValueRequest& request = current_.run->group->requests[current_.next];
  std::vector<Value> values;
  // A reply that cannot be decoded turns RESULT_OK into a failure here, and everything below
  // follows the new result.
  if (result == RESULT_OK && reply != nullptr) result = DecodeReply(request, *reply, &values);
  if (result == RESULT_NOT_CONNECTED) {
    // The service is stopping: no verdict on the controller.
  } else if (NoAnswer(request.controller, result)) {
    Missed(request.controller, Now());
  } else {
    Answered(request.controller);
  }
  // Stored before AddValues copies them. On failure the old values stay, for use after a single
  // miss.
  if (result == RESULT_OK) requests_[&request].values = std::move(values);
  AddValues(request, result == RESULT_OK);
  ++current_.next;
  SendNext();
  StartNextGroup();
}

// The request's values into the group's result: fresh, kept after one miss,
// or none once stale.
void Poller::AddValues(const ValueRequest& request, bool fresh) {
  RequestState& state = requests_[&request];
  // Skipped requests count as misses too. After a good read, the first failure gives 1 and the old
  // values are passed on; the second gives 2 and they are left out.
  state.misses = fresh ? 0 : state.misses + 1;
  if (!fresh) current_.result.up = false;
  // Reachable sees the verdict OnReply has just recorded, so a miss that takes the controller down
  // drops its values at once.
  if (state.misses >= kMissesBeforeStale || !Reachable(request.controller)) return;
  current_.result.values.insert(current_.result.values.end(), state.values.begin(), state.values.end());
}

void Poller::Answered(Controller controller) {
  controllers_[static_cast<size_t>(controller)].misses = 0;
  MarkController(controller, true, Now());
}

void Poller::Missed(Controller controller, uint64_t now) {
  ControllerState& state = controllers_[static_cast<size_t>(controller)];
  state.misses += 1;
  if (state.misses >= kMissesBeforeStale || !state.up) MarkController(controller, false, now);
}

void Poller::MarkController(Controller controller, bool up, uint64_t now) {
  ControllerState& state = controllers_[static_cast<size_t>(controller)];
  if (!up) state.retryUsec = now + retryUsec_;
  const bool changed = state.up != up;
  // up starts out true, so the first answer changes nothing in it; known is what lets that first
  // answer reach the sink.
  const bool first = !state.known;
  state.known = true;
  state.up = up;
  if (!changed && !first) return;
  sink_.OnController(controller, up);
  if (controller == Controller::kMainBoard) {
    // Those behind it are unreachable while it is down, and asked afresh once it is back.
    for (const Controller behind : {Controller::kPse, Controller::kBatteryModule}) {
      ControllerState& other = controllers_[static_cast<size_t>(behind)];
      // Only a controller last reported as up is reported down, so the sink gets no repeated or
      // unfounded change.
      if (!up && other.known && other.up) sink_.OnController(behind, false);
      other = ControllerState{};
    }
  }
  // The first answer after start or a reset is passed to the sink but not logged as a recovery.
  if (first && up) return;
  if (up) {
    Log(LOG_NOTICE, std::string("telemetry: ") + ControllerName(controller) + " answers again");
  } else {
    Log(LOG_WARNING, std::string("telemetry: ") + ControllerName(controller) + " does not answer; asking again every " +
                         std::to_string(retryUsec_ / kUsecPerSecond) + " s");
  }
}

void Poller::FinishGroup() {
  GroupResult result = std::move(current_.result);
  // Lets QueueDueGroups take the group again. It has to come before current_ is cleared, which
  // drops the run pointer.
  current_.run->queued = false;
  current_ = Current{};
  sink_.OnGroup(result);
}

}  // namespace kavreld::telemetry
