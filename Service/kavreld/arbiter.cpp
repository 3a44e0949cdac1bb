// SPDX-License-Identifier: MIT
#include "arbiter.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "frame.h"

namespace kavreld {

namespace {
constexpr uint64_t kUsecPerMs = 1000;
// The time-out timer may fire this much late: it only decides when to move on.
constexpr uint64_t kTimerAccuracyUsec = 1000;
}  // namespace

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kReply: return "reply";
    case Outcome::kTimeout: return "timeout";
    case Outcome::kDeviceDown: return "device-down";
    case Outcome::kRefused: return "refused";
    case Outcome::kAbandoned: return "abandoned";
  }
  return "unknown";
}

Arbiter::Arbiter(sd_event* loop, Line& line) : loop_(loop), line_(line) {
  sd_event_add_time(loop_, &timer_, CLOCK_MONOTONIC, UINT64_MAX, kTimerAccuracyUsec, OnTimeout, this);
  sd_event_source_set_enabled(timer_, SD_EVENT_OFF);
  sd_event_add_defer(loop_, &starter_, OnDeferredStart, this);
  sd_event_source_set_enabled(starter_, SD_EVENT_OFF);
}

Arbiter::~Arbiter() {
  sd_event_source_disable_unref(timer_);
  sd_event_source_disable_unref(starter_);
}

uint64_t Arbiter::Now() const {
  uint64_t now = 0;
  sd_event_now(loop_, CLOCK_MONOTONIC, &now);
  return now;
}

void Arbiter::AddObserver(ArbiterObserver* observer) { observers_.push_back(observer); }

bool Arbiter::QueueHasRoom(ClientId client) const {
  const auto it = queues_.find(client);
  return it == queues_.end() || it->second.size() < queueLimit;
}

bool Arbiter::Submit(ClientId client, const Received& request, int timeoutMs, Completion done) {
  if (!QueueHasRoom(client)) return false;
  const uint64_t now = Now();
  const uint64_t timeout = static_cast<uint64_t>(timeoutMs) * kUsecPerMs;
  Enqueue({client, Bytes(request.bytes, request.bytes + request.length), timeoutMs, now, now + timeout, 0,
           std::move(done)});
  // An idle line takes the request at once; only a request that cannot be sent
  // completes inside this call. A busy line takes it when the one on it ends.
  if (!inFlight_) StartNext();
  return true;
}

void Arbiter::SubmitInProcess(const Bytes& packet, int timeoutMs, Completion done) {
  Bytes withChecksum = packet;
  withChecksum.push_back(kavrel::Crc8(packet.data(), packet.size()));
  // No deadline of a waiting library: the time-out counts from the send.
  Enqueue({kInProcess, std::move(withChecksum), timeoutMs, Now(), UINT64_MAX, 0, std::move(done)});
  ScheduleStart();
}

void Arbiter::Enqueue(Pending pending) {
  if (pending.client == kInProcess) {
    inProcess_.push_back(std::move(pending));
  } else {
    std::deque<Pending>& queue = queues_[pending.client];
    if (queue.empty()) turn_.push_back(pending.client);
    queue.push_back(std::move(pending));
  }
}

void Arbiter::ScheduleStart() {
  if (!inFlight_) sd_event_source_set_enabled(starter_, SD_EVENT_ONESHOT);
}

int Arbiter::OnDeferredStart(sd_event_source*, void* self) {
  static_cast<Arbiter*>(self)->StartNext();
  return 0;
}

// Round robin over the clients with waiting requests; in-process requests only
// when no client waits.
bool Arbiter::TakeNext(Pending* next) {
  if (!turn_.empty()) {
    const ClientId client = turn_.front();
    turn_.pop_front();
    std::deque<Pending>& queue = queues_[client];
    *next = std::move(queue.front());
    queue.pop_front();
    if (queue.empty()) {
      queues_.erase(client);
    } else {
      turn_.push_back(client);
    }
    return true;
  }
  if (inProcess_.empty()) return false;
  *next = std::move(inProcess_.front());
  inProcess_.pop_front();
  return true;
}

void Arbiter::StartNext() {
  if (draining_) FailAllWaiting(Outcome::kAbandoned);
  Pending next;
  while (!inFlight_ && TakeNext(&next)) {
    const uint64_t now = Now();
    if (!line_.IsOpen()) {
      Finish(next, Outcome::kDeviceDown, nullptr);
      continue;
    }
    // The sender's library has given up already: the answer would come too late.
    if (now >= next.deadlineUsec) {
      Finish(next, Outcome::kTimeout, nullptr);
      continue;
    }
    if (!line_.Send(FrameOf(next.packet.data(), next.packet.size()))) {
      Finish(next, Outcome::kDeviceDown, nullptr);
      continue;
    }
    next.sentUsec = now;
    const uint64_t giveUp =
        std::min(next.deadlineUsec, now + static_cast<uint64_t>(next.timeoutMs) * kUsecPerMs);
    inFlight_ = std::move(next);
    giveUpUsec_ = giveUp;
    ArmTimer();
  }
  if (!inFlight_ && draining_ && whenIdle_) {
    auto whenIdle = std::move(whenIdle_);
    whenIdle_ = nullptr;
    whenIdle();
  }
}

void Arbiter::Finish(Pending& pending, Outcome outcome, const Received* reply) {
  const TransactionRecord record{pending.client, pending.packet, outcome, reply,
                                 pending.queuedUsec, pending.sentUsec, Now()};
  if (pending.done) pending.done(Reply{outcome, reply});
  for (ArbiterObserver* observer : observers_) observer->OnTransaction(record);
}

void Arbiter::FinishInFlight(Outcome outcome, const Received* reply) {
  Pending done = std::move(*inFlight_);
  inFlight_.reset();
  Finish(done, outcome, reply);
  StartNext();
}

// The timer is left running when a transaction ends and only moved when it is
// off or set too late: most transactions then cost no timer reprogramming.
// Fired for an earlier transaction, it is armed again for the one on the line.
void Arbiter::ArmTimer() {
  int enabled = SD_EVENT_OFF;
  uint64_t armed = UINT64_MAX;
  sd_event_source_get_enabled(timer_, &enabled);
  sd_event_source_get_time(timer_, &armed);
  if (enabled != SD_EVENT_OFF && armed <= giveUpUsec_) return;
  sd_event_source_set_time(timer_, giveUpUsec_);
  sd_event_source_set_enabled(timer_, SD_EVENT_ONESHOT);
}

int Arbiter::OnTimeout(sd_event_source*, uint64_t usec, void* self) {
  auto* arbiter = static_cast<Arbiter*>(self);
  if (!arbiter->inFlight_) return 0;
  if (usec < arbiter->giveUpUsec_) {
    arbiter->ArmTimer();
    return 0;
  }
  arbiter->FinishInFlight(Outcome::kTimeout, nullptr);
  return 0;
}

void Arbiter::OnPacket(const Received& received) {
  if (const auto notification = AsNotification(received.packet)) {
    for (ArbiterObserver* observer : observers_) observer->OnNotification(*notification, received);
    return;
  }
  // Anything else that does not answer the request on the line is a late or
  // stray reply: nobody gets it.
  if (inFlight_ && AnswersRequest(inFlight_->packet, received.packet)) FinishInFlight(Outcome::kReply, &received);
}

void Arbiter::OnLineDown() {
  if (inFlight_) FinishInFlight(Outcome::kDeviceDown, nullptr);
  FailAllWaiting(Outcome::kDeviceDown);
}

void Arbiter::FailAllWaiting(Outcome outcome) {
  Pending next;
  while (TakeNext(&next)) Finish(next, outcome, nullptr);
}

void Arbiter::ForgetClient(ClientId client) {
  if (inFlight_ && inFlight_->client == client) inFlight_->done = nullptr;
  const auto it = queues_.find(client);
  if (it == queues_.end()) return;
  std::deque<Pending> forgotten = std::move(it->second);
  queues_.erase(it);
  turn_.erase(std::remove(turn_.begin(), turn_.end(), client), turn_.end());
  for (Pending& pending : forgotten) {
    pending.done = nullptr;
    Finish(pending, Outcome::kAbandoned, nullptr);
  }
}

void Arbiter::RecordRefusal(ClientId client, const Received& request) {
  const Bytes packet(request.bytes, request.bytes + request.length);
  const uint64_t now = Now();
  const TransactionRecord record{client, packet, Outcome::kRefused, nullptr, now, 0, now};
  for (ArbiterObserver* observer : observers_) observer->OnTransaction(record);
}

void Arbiter::Drain(std::function<void()> whenIdle) {
  draining_ = true;
  whenIdle_ = std::move(whenIdle);
  StartNext();
}

}  // namespace kavreld
