// SPDX-License-Identifier: MIT
// One transaction on the line at a time. Each client has a bounded queue;
// clients take turns, the control and read-only sockets alternating when
// both have clients waiting. A client whose last request timed out (a
// suspect, line_shares.h) goes after the others, once the line has been free
// for a moment, and its query gives way to a waiting client as soon as the
// controller would have answered; a slowed client waits until its budget is
// back. In-process requests (the
// poller's) are served only when no client request may go, so a client waits
// at most one transaction because of them; kavreld's questions that judge a
// time-out go before everything. A request gives up when the
// library that sent it gives up; a query also when it has held the line for
// the hold time while another client waits. A reply that comes later is
// dropped. Notifications go to every observer.
#pragma once

#include <systemd/sd-event.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "line_shares.h"
#include "protocol.h"

namespace kavreld {

enum class Outcome {
  kReply,       // the reply came: Reply::packet holds it
  kTimeout,     // no reply in time (or the request waited in line past its time)
  kDeviceDown,  // the device is not open or the write failed: nothing was answered
  kRefused,     // a setting from the read-only socket, answered with status 0
  kAbandoned,   // kavreld is stopping, or the client left before it was sent
};

const char* OutcomeName(Outcome outcome);

struct Reply {
  Outcome outcome;
  const Received* packet;  // kReply only; valid during the callback
};

// A finished transaction, as observers see it. Times are CLOCK_MONOTONIC
// microseconds; sentUsec is 0 when the request never reached the line.
struct TransactionRecord {
  ClientId client;
  const Bytes& request;  // the request packet, checksum included
  Outcome outcome;
  const Received* reply;
  uint64_t queuedUsec;
  uint64_t sentUsec;
  uint64_t doneUsec;
};

class ArbiterObserver {
 public:
  virtual ~ArbiterObserver() = default;
  virtual void OnNotification(const Notification& notification, const Received& packet) {
    (void)notification, (void)packet;
  }
  virtual void OnTransaction(const TransactionRecord& record) { (void)record; }
  // A client's request (checksum included) has just been written to the line.
  virtual void OnSent(ClientId client, const Bytes& request, RequestKind kind) {
    (void)client, (void)request, (void)kind;
  }
};

// The device as the arbiter sees it.
class Line {
 public:
  virtual ~Line() = default;
  virtual bool IsOpen() const = 0;
  // False when the frame could not be written (the device is then closed).
  virtual bool Send(const Bytes& frame) = 0;
};

class Arbiter {
 public:
  using Completion = std::function<void(const Reply&)>;

  Arbiter(sd_event* loop, Line& line);
  ~Arbiter();
  Arbiter(const Arbiter&) = delete;
  Arbiter& operator=(const Arbiter&) = delete;

  using StrikeHandler = std::function<void(const Strike& strike)>;

  // A client's request packet (checksum included), a query or a setting.
  // False when the client's queue is full; the caller keeps the request until
  // QueueHasRoom. done may run inside this call when the device is down or
  // kavreld is stopping.
  bool Submit(const Requester& requester, const Received& request, const RequestInfo& info, Completion done);
  bool QueueHasRoom(ClientId client) const;
  // Forgets the client's waiting requests and its share of the line; a
  // transaction of its on the line runs to its end and its reply is dropped.
  void ForgetClient(ClientId client);

  // Line time per client and second that time-outs may waste, and how long
  // a query may hold the line while another client waits (longer when its
  // controller was slow to answer lately: three times its slowest recent
  // answer).
  void SetShares(uint64_t lineTimeUsecPerSecond, uint64_t holdUsec);
  // Told of each time-out that counts against a client; may forget the client.
  void SetStrikeHandler(StrikeHandler handler) { onStrike_ = std::move(handler); }

  // An in-process request: packet without checksum (device, command, address,
  // data). Served behind every client request. done runs exactly once, from
  // the event loop, never from inside this call.
  void SubmitInProcess(const Bytes& packet, int timeoutMs, Completion done);

  // Sees every notification and every finished transaction (also refusals,
  // reported by RecordRefusal). Observers must outlive the arbiter.
  void AddObserver(ArbiterObserver* observer);
  void RecordRefusal(ClientId client, const Received& request);

  // Called by the device.
  void OnPacket(const Received& packet);
  void OnLineDown();

  size_t queueLimit = 8;

  bool Busy() const { return inFlight_.has_value(); }
  // Stops taking requests; every waiting one is abandoned, the one on the line
  // runs to its end; then whenIdle runs (at once when nothing is on the line).
  void Drain(std::function<void()> whenIdle);

 private:
  struct Pending {
    ClientId client;
    Bytes packet;  // checksum included
    int timeoutMs;
    RequestKind kind;  // a query is given up after the hold time when another client waits
    uint64_t queuedUsec;
    uint64_t deadlineUsec;  // client requests: when the sender's library gives up
    uint64_t sentUsec = 0;
    Completion done;
  };

  uint64_t Now() const;
  void Enqueue(Pending pending);
  bool MayGo(ClientId client, uint64_t now);
  uint64_t ReadyAt(ClientId client) const;
  std::optional<ClientId> PickClient(uint64_t now);
  bool TakeFrom(ClientId client, Pending* next);
  bool TakeNext(Pending* next);
  bool TakeAny(Pending* next);
  bool OtherClientMayGo(ClientId client, uint64_t now);
  void Ask(Controller controller);
  void WakeWhenAClientMayGo(uint64_t now);
  void StartNext();
  void Finish(Pending& pending, Outcome outcome, const Received* reply);
  void FinishInFlight(Outcome outcome, const Received* reply);
  void FailAllWaiting(Outcome outcome);
  void ScheduleStart();
  void ArmTimer();
  uint64_t TimerTarget();
  uint64_t HoldOf(const Pending& request);
  void NoteAnswerTime(const Pending& answered, const Received& reply, uint64_t now);
  static int OnTimeout(sd_event_source* source, uint64_t usec, void* self);
  static int OnDeferredStart(sd_event_source* source, void* self);
  static int OnWake(sd_event_source* source, uint64_t usec, void* self);

  sd_event* loop_;
  Line& line_;
  sd_event_source* timer_ = nullptr;
  sd_event_source* starter_ = nullptr;
  sd_event_source* wake_ = nullptr;  // when a slowed client may go again
  std::unordered_map<ClientId, std::deque<Pending>> queues_;
  std::deque<ClientId> turn_;  // clients with waiting requests, in the order they were last served
  std::deque<Pending> inProcess_;
  std::deque<Pending> questions_;  // kavreld's own, to judge time-outs
  std::set<Controller> asking_;  // controllers kavreld has a question for
  // Each controller's slowest recent answer, forgotten a little at each answer.
  std::map<Controller, uint64_t> slowestAnswerUsec_;
  std::optional<Pending> inFlight_;
  uint64_t giveUpUsec_ = 0;  // when the transaction on the line times out
  uint64_t lineFreeUsec_ = 0;  // when the last transaction on the line ended
  uint64_t holdUsec_ = 200000;
  LineShares shares_;
  Access lastServed_ = Access::kControl;
  StrikeHandler onStrike_;
  std::vector<ArbiterObserver*> observers_;
  bool draining_ = false;
  std::function<void()> whenIdle_;
};

}  // namespace kavreld
