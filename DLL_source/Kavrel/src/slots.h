// SPDX-License-Identifier: MIT
// Response slots: where the receiver thread leaves each reply for the export
// that waits for it, and the library lock that runs one transaction at a time.
#pragma once

#include <cstdint>
#include <mutex>

#include "event.h"
#include "frame_reader.h"
#include "routes.h"

namespace kavrel {

// What a reply handler stored. The value bytes are kept raw; each export decodes
// them when it writes its out-parameters.
struct SlotContent {
  int status = 0;
  int count = 0;          // value bytes stored
  uint8_t leading = 0;    // G-sensor reply: the byte before the register bytes
  bool interrupted = false;  // the link closed or was lost during the wait
  uint8_t bytes[1024] = {};
};

class ResponseSlot {
 public:
  ResponseSlot() : event_(true) {}

  // Status 0, event non-signalled, no request waiting. Done by every
  // transaction before its checks.
  void Reset();

  // The request packet just sent: a reply that answers an earlier request
  // instead (see ReplyAnswersRequest) is skipped while this one waits.
  void Expect(const uint8_t* packet, size_t len);

  // The waiting request gave up: its reply, should it still come, is skipped
  // by the requests after it.
  void Abandon();

  // Receiver side: unless the reply is a late answer to an abandoned request
  // while another request waits, fill lets the handler write the content,
  // then the event is set. Both happen under the slot's lock, as the reset
  // does both of its steps: a late reply that races with the next
  // transaction's reset either lands wholly before it (and is discarded) or
  // wholly after it, never as a signal without its content.
  template <typename Fill>
  void Complete(const Packet& reply, Fill&& fill) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Accepts(reply)) return;
    fill(content_);
    event_.Set();
  }

  // Ends the wait without a reply (the link closed or was lost).
  void Interrupt();

  // Caller side, after the event: a copy of status and the first n value bytes.
  SlotContent Take(size_t n);

  Event& event() { return event_; }

 private:
  // Enough of a request to match its reply's echo.
  struct Request {
    uint8_t bytes[16];
    size_t len = 0;
    Packet AsPacket() const;
  };
  static constexpr size_t kAbandonedKept = 4;

  bool Accepts(const Packet& reply);
  bool ForgetAbandoned(const Packet& reply);

  std::mutex mutex_;
  SlotContent content_;
  Event event_;
  Request waiting_;
  Request abandoned_[kAbandonedKept];
  size_t nextAbandoned_ = 0;
};

ResponseSlot& Slot(size_t route);

// Held by every command for its whole transaction, the wait included.
std::recursive_mutex& LibraryLock();

// Interrupts every slot: the commands waiting see the link closed.
void InterruptWaits();

// -1 when the link is closed (no wait), 1 when the event came in time, -4 else.
int WaitForReply(Event& event, int timeoutMs);

}  // namespace kavrel
