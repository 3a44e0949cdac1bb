// SPDX-License-Identifier: MIT
// One transaction on the line at a time. Clients' requests are served round
// robin, each client with a bounded queue; in-process requests (the poller's)
// are served only when no client request waits, so a client waits at most one
// transaction because of them. A request gives up when the library that sent
// it gives up; a reply that comes later is dropped. Notifications go to every
// observer.
#pragma once

#include <systemd/sd-event.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "protocol.h"

namespace kavreld {

using ClientId = uint64_t;
// The owner of in-process requests.
constexpr ClientId kInProcess = 0;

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

  // A client's request packet (checksum included). False when the client's
  // queue is full; the caller keeps the request until QueueHasRoom. done may
  // run inside this call when the device is down or kavreld is stopping.
  bool Submit(ClientId client, const Received& request, int timeoutMs, Completion done);
  bool QueueHasRoom(ClientId client) const;
  // Forgets the client's waiting requests; a transaction of its on the line
  // runs to its end and its reply is dropped.
  void ForgetClient(ClientId client);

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
    uint64_t queuedUsec;
    uint64_t deadlineUsec;  // client requests: when the sender's library gives up
    uint64_t sentUsec = 0;
    Completion done;
  };

  uint64_t Now() const;
  void Enqueue(Pending pending);
  bool TakeNext(Pending* next);
  void StartNext();
  void Finish(Pending& pending, Outcome outcome, const Received* reply);
  void FinishInFlight(Outcome outcome, const Received* reply);
  void FailAllWaiting(Outcome outcome);
  void ScheduleStart();
  void ArmTimer();
  static int OnTimeout(sd_event_source* source, uint64_t usec, void* self);
  static int OnDeferredStart(sd_event_source* source, void* self);

  sd_event* loop_;
  Line& line_;
  sd_event_source* timer_ = nullptr;
  sd_event_source* starter_ = nullptr;
  std::unordered_map<ClientId, std::deque<Pending>> queues_;
  std::deque<ClientId> turn_;  // clients with waiting requests, next first
  std::deque<Pending> inProcess_;
  std::optional<Pending> inFlight_;
  uint64_t giveUpUsec_ = 0;  // when the transaction on the line times out
  std::vector<ArbiterObserver*> observers_;
  bool draining_ = false;
  std::function<void()> whenIdle_;
};

}  // namespace kavreld
