// SPDX-License-Identifier: MIT
// Each client's share of the line. Clients take turns (arbiter.h), and a
// query gives way after the hold time when another client waits, so a
// client's turn is short. What a client may waste is bounded here: a request
// that times out while its controller answers counts against its client,
// whose budget of line time (refilled at a fixed rate, up to one second's
// worth) is charged twice the time the request held the line.
//
// A client whose last request timed out (unless that counted against nobody)
// is a suspect: it goes after the others, and its query has only the time a
// reply takes. From its second counted time-out since its last answer, a
// client whose budget is below zero is slowed: it waits, even on an idle
// line, until its budget is back. A client that leaves as a suspect leaves
// its user distrusted for a minute: the user's new clients start as suspects.
//
// A time-out is judged by the controller's next answer, to anyone: kavreld
// asks the controller itself at once, ahead of every client. While the
// controller answers nobody, or the battery module is absent for everyone,
// no time-out counts.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "protocol.h"

namespace kavreld {

using ClientId = uint64_t;
// The owner of in-process requests: it has no budget and is never judged.
constexpr ClientId kInProcess = 0;

enum class Access { kControl, kReadOnly };

// Who sends a request: its client, the socket and the peer's user.
struct Requester {
  ClientId client;
  Access access;
  uid_t uid;
};

// The counted time-out, since the client's last answer, from which it is
// slowed: one time-out is bad luck, more are a habit.
constexpr int kSlowedFrom = 2;

// A client whose time-out counts: how many counted since its last answer.
struct Strike {
  ClientId client;
  int timeouts;
};

struct Verdicts {
  std::vector<Strike> strikes;
  // A time-out waits for judgement: ask this controller whether it answers.
  std::optional<Controller> ask;
};

// A read each controller answers when it is there, without checksum: what
// kavreld asks to judge a time-out.
Bytes ProbeRequest(Controller controller);

class LineShares {
 public:
  // Line time each client may waste per second, in microseconds.
  void SetRate(uint64_t usecPerSecond) { rate_ = usecPerSecond; }

  // Opens the client's account (with a full budget) unless it has one.
  void Join(const Requester& requester, uint64_t now);
  void Leave(ClientId client, uint64_t now);

  Access AccessOf(ClientId client) const;
  // False while the client is slowed.
  bool MayGo(ClientId client, uint64_t now);
  // Its last request timed out, and that counts or may count against it.
  bool IsSuspect(ClientId client) const;
  // When a slowed client may go again.
  uint64_t ReadyAt(ClientId client) const;

  // A transaction that held the line heldUsec and ended now; reply: the
  // answer, when it came.
  Verdicts Record(ClientId client, const Bytes& request, const kavrel::Packet* reply, uint64_t heldUsec,
                  uint64_t now);
  // The controller did not answer kavreld either: the time-outs waiting for
  // judgement count against nobody.
  void Acquit(Controller controller);

 private:
  // A time-out waiting for judgement.
  struct Unjudged {
    Controller controller;
    uint64_t atUsec;
    uint64_t heldUsec;
  };
  struct Account {
    Access access;
    uid_t uid;
    int64_t budgetUsec;
    uint64_t filledUsec;
    bool slowed = false;
    bool suspect = false;
    int timeouts = 0;  // counted since the last answer
    std::optional<Unjudged> unjudged;
  };

  const Account* Find(ClientId client) const;
  void Fill(Account& account, uint64_t now) const;
  Strike Count(ClientId client, Account& account, uint64_t heldUsec, uint64_t now) const;
  std::vector<Strike> Judge(Controller answering, uint64_t now);

  uint64_t rate_ = 100000;
  std::unordered_map<ClientId, Account> accounts_;
  std::unordered_map<uid_t, uint64_t> distrustedUntil_;  // users whose new clients start as suspects
};

}  // namespace kavreld
