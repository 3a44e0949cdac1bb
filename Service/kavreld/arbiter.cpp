// SPDX-License-Identifier: MIT
#include "arbiter.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "catalogue.h"
#include "frame.h"
#include "routes.h"

namespace kavreld {

namespace {
constexpr uint64_t kUsecPerMs = 1000;
// The time-out timer may fire this much late: it only decides when to move on.
constexpr uint64_t kTimerAccuracyUsec = 1000;
// A query holds the line while another client waits for the hold time, or
// this many times its controller's slowest recent answer if that is longer
// (a suspect's, for that time alone); each answer forgets a sixteenth of the
// slowest.
constexpr uint64_t kHoldPerAnswerTime = 3;
constexpr uint64_t kForgetSlowestBy = 16;
// A suspect goes once the line has been free this long.
constexpr uint64_t kSuspectGapUsec = 10000;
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
  sd_event_add_time(loop_, &wake_, CLOCK_MONOTONIC, UINT64_MAX, kTimerAccuracyUsec, OnWake, this);
  sd_event_source_set_enabled(wake_, SD_EVENT_OFF);
}

Arbiter::~Arbiter() {
  sd_event_source_disable_unref(timer_);
  sd_event_source_disable_unref(starter_);
  sd_event_source_disable_unref(wake_);
}

void Arbiter::SetShares(uint64_t lineTimeUsecPerSecond, uint64_t holdUsec) {
  shares_.SetRate(lineTimeUsecPerSecond);
  holdUsec_ = holdUsec;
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

bool Arbiter::Submit(const Requester& requester, const Received& request, const RequestInfo& info,
                     Completion done) {
  const ClientId client = requester.client;
  if (!QueueHasRoom(client)) return false;
  const uint64_t now = Now();
  shares_.Join(requester, now);
  const uint64_t timeout = static_cast<uint64_t>(info.timeoutMs) * kUsecPerMs;
  Enqueue({client, Bytes(request.bytes, request.bytes + request.length), info.timeoutMs, info.kind, now,
           now + timeout, 0, std::move(done)});
  // An idle line takes the request at once; only a request that cannot be sent
  // completes inside this call. A busy line takes it when the one on it ends,
  // or cuts it when it is a query that has held the line long enough.
  if (inFlight_) {
    ArmTimer();
  } else {
    StartNext();
  }
  return true;
}

void Arbiter::SubmitInProcess(const Bytes& packet, int timeoutMs, Completion done) {
  Bytes withChecksum = packet;
  withChecksum.push_back(kavrel::Crc8(packet.data(), packet.size()));
  // No deadline of a waiting library: the time-out counts from the send.
  Enqueue({kInProcess, std::move(withChecksum), timeoutMs, RequestKind::kQuery, Now(), UINT64_MAX, 0, std::move(done)});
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

// A slowed client waits until its budget is back; a suspect until the line
// has been free for a moment, so that it never comes between the requests of
// a client that keeps the line busy.
bool Arbiter::MayGo(ClientId client, uint64_t now) {
  return shares_.MayGo(client, now) && (!shares_.IsSuspect(client) || now >= lineFreeUsec_ + kSuspectGapUsec);
}

uint64_t Arbiter::ReadyAt(ClientId client) const {
  const uint64_t afterGap = shares_.IsSuspect(client) ? lineFreeUsec_ + kSuspectGapUsec : 0;
  return std::max(shares_.ReadyAt(client), afterGap);
}

// Of the waiting clients that may go, those whose last request did not time
// out first; among them, the access not served last; then the client served
// longest ago.
std::optional<ClientId> Arbiter::PickClient(uint64_t now) {
  std::optional<ClientId> picked;
  int pickedRank = -1;
  for (const ClientId client : turn_) {
    if (!MayGo(client, now)) continue;
    const int rank = (shares_.IsSuspect(client) ? 0 : 2) + (shares_.AccessOf(client) != lastServed_ ? 1 : 0);
    if (rank > pickedRank) {
      picked = client;
      pickedRank = rank;
    }
  }
  return picked;
}

bool Arbiter::TakeFrom(ClientId client, Pending* next) {
  turn_.erase(std::find(turn_.begin(), turn_.end(), client));
  std::deque<Pending>& queue = queues_[client];
  *next = std::move(queue.front());
  queue.pop_front();
  if (queue.empty()) {
    queues_.erase(client);
  } else {
    turn_.push_back(client);
  }
  lastServed_ = shares_.AccessOf(client);
  return true;
}

namespace {
template <typename Queue, typename Request>
bool TakeFront(Queue& queue, Request* next) {
  if (queue.empty()) return false;
  *next = std::move(queue.front());
  queue.pop_front();
  return true;
}
}  // namespace

// Questions to judge a time-out first; in-process requests only when no
// client request may go.
bool Arbiter::TakeNext(Pending* next) {
  if (TakeFront(questions_, next)) return true;
  if (const auto client = PickClient(Now())) return TakeFrom(*client, next);
  return TakeFront(inProcess_, next);
}

// Whoever waits, slowed or not: for ending every waiting request.
bool Arbiter::TakeAny(Pending* next) {
  if (TakeFront(questions_, next)) return true;
  if (!turn_.empty()) return TakeFrom(turn_.front(), next);
  return TakeFront(inProcess_, next);
}

// Asks the controller whether it answers, once at a time: its answer judges
// the time-outs waiting; none means they count against nobody.
void Arbiter::Ask(Controller controller) {
  Bytes packet = ProbeRequest(controller);
  const int route = packet.size() < kavrel::kMinPacket ? -1 : kavrel::FindRoute(packet[0], packet[1], packet[2]);
  if (route < 0 || !asking_.insert(controller).second) return;
  const int timeoutMs = kavrel::ReplyWaitMs(kavrel::Routes().routes[route]);
  packet.push_back(kavrel::Crc8(packet.data(), packet.size()));
  questions_.push_back({kInProcess, std::move(packet), timeoutMs, RequestKind::kQuery, Now(), UINT64_MAX, 0,
                        [this, controller](const Reply& reply) {
                          asking_.erase(controller);
                          if (reply.outcome != Outcome::kReply) shares_.Acquit(controller);
                        }});
}

// A waiting suspect cuts only another suspect's query short.
bool Arbiter::OtherClientMayGo(ClientId client, uint64_t now) {
  const bool suspect = shares_.IsSuspect(client);
  return std::any_of(turn_.begin(), turn_.end(), [&](ClientId waiting) {
    return waiting != client && shares_.MayGo(waiting, now) && (suspect || !shares_.IsSuspect(waiting));
  });
}

// Only clients that may not go yet wait: the line idles until the first may.
void Arbiter::WakeWhenAClientMayGo(uint64_t now) {
  uint64_t earliest = UINT64_MAX;
  for (const ClientId client : turn_) {
    if (!MayGo(client, now)) earliest = std::min(earliest, ReadyAt(client));
  }
  if (earliest == UINT64_MAX) return;
  sd_event_source_set_time(wake_, earliest);
  sd_event_source_set_enabled(wake_, SD_EVENT_ONESHOT);
}

int Arbiter::OnWake(sd_event_source*, uint64_t, void* self) {
  auto* arbiter = static_cast<Arbiter*>(self);
  if (!arbiter->inFlight_) arbiter->StartNext();
  return 0;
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
    if (inFlight_->client != kInProcess) {
      for (ArbiterObserver* observer : observers_) {
        observer->OnSent(inFlight_->client, inFlight_->packet, inFlight_->kind);
      }
    }
  }
  if (!inFlight_) WakeWhenAClientMayGo(Now());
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
  Verdicts verdicts;
  const uint64_t now = Now();
  const uint64_t held = now - done.sentUsec;
  lineFreeUsec_ = now;
  if (reply) {
    verdicts = shares_.Record(done.client, done.packet, &reply->packet, held, now);
    NoteAnswerTime(done, *reply, now);
  } else if (outcome == Outcome::kTimeout && held >= HoldOf(done)) {
    // Given up before the hold time only because its sender's library gave
    // up (it waited in line): that says nothing about the request.
    verdicts = shares_.Record(done.client, done.packet, nullptr, held, now);
  }
  if (verdicts.ask) Ask(*verdicts.ask);
  Finish(done, outcome, reply);
  for (const Strike& strike : verdicts.strikes) {
    if (onStrike_) onStrike_(strike);
  }
  StartNext();
}

// When the transaction on the line is given up: at its time-out, or for a
// client's query, once it has held the line for the hold time while another
// client may go.
uint64_t Arbiter::TimerTarget() {
  if (inFlight_->client != kInProcess && inFlight_->kind == RequestKind::kQuery &&
      OtherClientMayGo(inFlight_->client, Now())) {
    return std::min(giveUpUsec_, inFlight_->sentUsec + HoldOf(*inFlight_));
  }
  return giveUpUsec_;
}

// A suspect's query has only the time a reply takes: three times its
// controller's slowest recent answer.
uint64_t Arbiter::HoldOf(const Pending& request) {
  const uint64_t replyTime = kHoldPerAnswerTime * slowestAnswerUsec_[ControllerOf(request.packet)];
  return shares_.IsSuspect(request.client) ? replyTime : std::max(holdUsec_, replyTime);
}

void Arbiter::NoteAnswerTime(const Pending& answered, const Received& reply, uint64_t now) {
  uint64_t& slowest = slowestAnswerUsec_[ControllerAnswering(answered.packet, reply.packet)];
  slowest = std::max(now - answered.sentUsec, slowest - slowest / kForgetSlowestBy);
}

// The timer is left running when a transaction ends and only moved when it is
// off or set too late: most transactions then cost no timer reprogramming.
// Fired for an earlier transaction, it is armed again for the one on the line.
void Arbiter::ArmTimer() {
  const uint64_t target = TimerTarget();
  int enabled = SD_EVENT_OFF;
  uint64_t armed = UINT64_MAX;
  sd_event_source_get_enabled(timer_, &enabled);
  sd_event_source_get_time(timer_, &armed);
  if (enabled != SD_EVENT_OFF && armed <= target) return;
  sd_event_source_set_time(timer_, target);
  sd_event_source_set_enabled(timer_, SD_EVENT_ONESHOT);
}

int Arbiter::OnTimeout(sd_event_source*, uint64_t usec, void* self) {
  auto* arbiter = static_cast<Arbiter*>(self);
  if (!arbiter->inFlight_) return 0;
  if (usec < arbiter->TimerTarget()) {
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
  while (TakeAny(&next)) Finish(next, outcome, nullptr);
}

void Arbiter::ForgetClient(ClientId client) {
  if (inFlight_ && inFlight_->client == client) inFlight_->done = nullptr;
  shares_.Leave(client, Now());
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
