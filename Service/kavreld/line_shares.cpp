// SPDX-License-Identifier: MIT
#include "line_shares.h"

#include <algorithm>
#include <iterator>

#include "poll_plan.h"

namespace kavreld {

namespace {

// Turns the outcome of each transaction into a budget per client. Record only notes a time-out in
// the account; the next answer that shows the controller alive, whoever asked, lets Judge settle
// the note and Count charge it, while Acquit drops it. MayGo refills the budget and ends the
// slowing, and ReadyAt works out when that will be. All times are microseconds passed in by the
// caller and must come from one clock. A client without an account, such as kInProcess, is never
// held back.
constexpr uint64_t kUsecPerSecond = 1000000;
// A time-out counts when its controller answers within this long after it:
// twice the longest reply wait.
constexpr uint64_t kJudgementUsec = 4 * kUsecPerSecond;
// A client owes at most three seconds of its budget: however much it wasted,
// it is slowed for three seconds at most at a time.
constexpr int64_t kMostOwedSeconds = 3;
// How long a user whose client left as a suspect stays distrusted.
constexpr uint64_t kDistrustUsec = 60 * kUsecPerSecond;

// An answer of the battery module also shows that the main board, which
// carried it, answers.
bool Shows(Controller answering, Controller asked) {
  // It does not hold the other way round: an answer of the main board says nothing about the
  // battery module.
  return answering == asked || (answering == Controller::kBatteryModule && asked == Controller::kMainBoard);
}

}  // namespace

// The first read the poll plan has for the controller.
Bytes ProbeRequest(Controller controller) {
  for (const telemetry::PollGroup& group : telemetry::PollGroups()) {
    for (const telemetry::ValueRequest& request : group.requests) {
      if (request.controller == controller) return telemetry::RequestPacket(request);
    }
  }
  return {};
}

const LineShares::Account* LineShares::Find(ClientId client) const {
  const auto it = accounts_.find(client);
  return it == accounts_.end() ? nullptr : &it->second;
}

void LineShares::Join(const Requester& requester, uint64_t now) {
  // A repeated Join changes nothing, so it cannot clear a debt.
  if (requester.client == kInProcess || accounts_.count(requester.client) != 0) return;
  // Expired entries go first, so that mere presence in the map means distrust below.
  for (auto it = distrustedUntil_.begin(); it != distrustedUntil_.end();) {
    it = now >= it->second ? distrustedUntil_.erase(it) : std::next(it);
  }
  const bool distrusted = distrustedUntil_.count(requester.uid) != 0;
  accounts_.emplace(requester.client, Account{requester.access, requester.uid, static_cast<int64_t>(rate_), now,
                                              false, distrusted, 0, std::nullopt});
}

void LineShares::Leave(ClientId client, uint64_t now) {
  const auto it = accounts_.find(client);
  if (it == accounts_.end()) return;
  if (it->second.suspect) distrustedUntil_[it->second.uid] = now + kDistrustUsec;
  accounts_.erase(it);
}

Access LineShares::AccessOf(ClientId client) const {
  const Account* account = Find(client);
  return account == nullptr ? Access::kControl : account->access;
}

bool LineShares::IsSuspect(ClientId client) const {
  const Account* account = Find(client);
  return account != nullptr && account->suspect;
}

void LineShares::Fill(Account& account, uint64_t now) const {
  // Also keeps the unsigned subtraction below from wrapping.
  if (now <= account.filledUsec) return;
  // At a rate of 100000, half a second brings 50000; the budget stops at 100000.
  const uint64_t gained = (now - account.filledUsec) * rate_ / kUsecPerSecond;
  account.budgetUsec = std::min(account.budgetUsec + static_cast<int64_t>(gained), static_cast<int64_t>(rate_));
  account.filledUsec = now;
  if (account.budgetUsec >= 0) account.slowed = false;
}

bool LineShares::MayGo(ClientId client, uint64_t now) {
  const auto it = accounts_.find(client);
  if (it == accounts_.end()) return true;
  Fill(it->second, now);
  return !it->second.slowed;
}

uint64_t LineShares::ReadyAt(ClientId client) const {
  const Account* account = Find(client);
  // 0 means no wait. The test for a zero rate also guards the division below.
  if (account == nullptr || !account->slowed || account->budgetUsec >= 0 || rate_ == 0) return 0;
  const uint64_t debt = static_cast<uint64_t>(-account->budgetUsec);
  // Rounded up, or the client would come back too early: a debt of 100000 at a rate of 300000
  // takes 333334, since after 333333 Fill would give only 99999.
  return account->filledUsec + (debt * kUsecPerSecond + rate_ - 1) / rate_;
}

Verdicts LineShares::Record(ClientId client, const Bytes& request, const kavrel::Packet* reply, uint64_t heldUsec,
                            uint64_t now) {
  const auto it = accounts_.find(client);
  Account* account = it == accounts_.end() ? nullptr : &it->second;
  if (reply != nullptr) {
    if (account != nullptr) {
      // Cleared before Judge runs, so an older time-out of this client that the same answer
      // settles counts as the first of a new series.
      account->suspect = false;
      account->timeouts = 0;
    }
    return {Judge(ControllerAnswering(request, *reply), now), std::nullopt};
  }
  if (account == nullptr) return {};
  const Controller asked = ControllerOf(request);
  account->suspect = true;
  // There is one note per client: a newer time-out replaces one not yet judged.
  account->unjudged = Unjudged{asked, now, heldUsec};
  return {{}, asked};
}

Strike LineShares::Count(ClientId client, Account& account, uint64_t heldUsec, uint64_t now) const {
  Fill(account, now);
  const int64_t mostOwed = kMostOwedSeconds * static_cast<int64_t>(rate_);
  // At a rate of 100000, a full budget and 300000 held give 100000 - 600000 = -500000, which is
  // limited to -300000. The first such time-out does not slow the client yet; the second does.
  account.budgetUsec = std::max(account.budgetUsec - 2 * static_cast<int64_t>(heldUsec), -mostOwed);
  ++account.timeouts;
  account.slowed = account.timeouts >= kSlowedFrom && account.budgetUsec < 0;
  return {client, account.timeouts};
}

std::vector<Strike> LineShares::Judge(Controller answering, uint64_t now) {
  std::vector<Strike> strikes;
  for (auto& [client, account] : accounts_) {
    if (!account.unjudged || !Shows(answering, account.unjudged->controller)) continue;
    const Unjudged timeout = *account.unjudged;
    account.unjudged.reset();
    // A note that is too old is dropped without a charge.
    if (now - timeout.atUsec <= kJudgementUsec) strikes.push_back(Count(client, account, timeout.heldUsec, now));
  }
  return strikes;
}

void LineShares::Acquit(Controller controller) {
  for (auto& [client, account] : accounts_) {
    if (!account.unjudged || account.unjudged->controller != controller) continue;
    account.unjudged.reset();
    // Suspicion stays only if earlier time-outs were counted since the last answer.
    account.suspect = account.timeouts > 0;
  }
}

}  // namespace kavreld
