// SPDX-License-Identifier: MIT
#include "slots.h"

#include <algorithm>
#include <cstring>

#include "link.h"
#include "reply_match.h"

namespace kavrel {

void ResponseSlot::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  content_.status = 0;
  content_.count = 0;
  content_.interrupted = false;
  waiting_.len = 0;
  event_.Reset();
}

void ResponseSlot::Expect(const uint8_t* packet, size_t len) {
  std::lock_guard<std::mutex> lock(mutex_);
  waiting_.len = std::min(len, sizeof waiting_.bytes);
  std::memcpy(waiting_.bytes, packet, waiting_.len);
}

void ResponseSlot::Abandon() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (waiting_.len == 0) return;
  abandoned_[nextAbandoned_] = waiting_;
  nextAbandoned_ = (nextAbandoned_ + 1) % kAbandonedKept;
  waiting_.len = 0;
}

Packet ResponseSlot::Request::AsPacket() const {
  Packet p;
  if (len <= kMinPacket) return p;
  p.byDevice = bytes[0];
  p.byCommand = bytes[1];
  p.byAddress = bytes[2];
  p.byData = bytes + kMinPacket;
  // The checksum is not data; a request cut short here keeps all it stored.
  p.nDataLen = static_cast<int>(len - kMinPacket - (len < sizeof bytes ? 1 : 0));
  return p;
}

bool ResponseSlot::ForgetAbandoned(const Packet& reply) {
  for (Request& request : abandoned_) {
    if (request.len != 0 && ReplyAnswersRequest(request.AsPacket(), reply)) {
      request.len = 0;
      return true;
    }
  }
  return false;
}

// A reply that does not answer the waiting request, but one that gave up
// before it, is that request's late reply. Any other reply completes the slot
// (and a reply that answers no request is judged by the export as it is).
bool ResponseSlot::Accepts(const Packet& reply) {
  if (waiting_.len == 0 || ReplyAnswersRequest(waiting_.AsPacket(), reply)) {
    ForgetAbandoned(reply);
    return true;
  }
  return !ForgetAbandoned(reply);
}

void ResponseSlot::Interrupt() {
  std::lock_guard<std::mutex> lock(mutex_);
  content_.interrupted = true;
  event_.Set();
}

SlotContent ResponseSlot::Take(size_t n) {
  SlotContent copy;
  std::lock_guard<std::mutex> lock(mutex_);
  copy.status = content_.status;
  copy.count = content_.count;
  copy.leading = content_.leading;
  copy.interrupted = content_.interrupted;
  std::memcpy(copy.bytes, content_.bytes, std::min(n, sizeof copy.bytes));
  return copy;
}

// Slots and the lock live as long as the process: the receiver thread of a
// host that exits without Disconnect may still fill a slot.
ResponseSlot& Slot(size_t route) {
  static ResponseSlot* slots = new ResponseSlot[kMaxRoutes + 1];
  return slots[route < kMaxRoutes ? route : kMaxRoutes];
}

void InterruptWaits() {
  for (size_t route = 0; route <= kMaxRoutes; ++route) Slot(route).Interrupt();
}

std::recursive_mutex& LibraryLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}

int WaitForReply(Event& event, int timeoutMs) {
  if (!link::IsOpen()) return RESULT_NOT_CONNECTED;
  return event.Wait(std::chrono::milliseconds(timeoutMs)) ? RESULT_OK : RESULT_TIMEOUT;
}

}  // namespace kavrel
