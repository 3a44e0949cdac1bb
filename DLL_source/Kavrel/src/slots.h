// Response slots: where the receiver thread leaves each reply for the export
// that waits for it, and the library lock that runs one transaction at a time.
#pragma once

#include <cstdint>
#include <mutex>

#include "event.h"
#include "routes.h"

namespace kavrel {

// What a reply handler stored. The value bytes are kept raw; each export decodes
// them when it writes its out-parameters.
struct SlotContent {
  int status = 0;
  int count = 0;          // value bytes stored
  uint8_t leading = 0;    // G-sensor reply: the byte before the register bytes
  uint8_t bytes[1024] = {};
};

class ResponseSlot {
 public:
  ResponseSlot() : event_(true) {}

  // Status 0, event non-signalled. Done by every transaction before its checks.
  void Reset();

  // Receiver side: fill lets the handler write the content, then the event is
  // set. Both happen under the slot's lock, as the reset does both of its
  // steps: a late reply that races with the next transaction's reset either
  // lands wholly before it (and is discarded) or wholly after it, never as a
  // signal without its content.
  template <typename Fill>
  void Complete(Fill&& fill) {
    std::lock_guard<std::mutex> lock(mutex_);
    fill(content_);
    event_.Set();
  }

  // Caller side, after the event: a copy of status and the first n value bytes.
  SlotContent Take(size_t n);

  Event& event() { return event_; }

 private:
  std::mutex mutex_;
  SlotContent content_;
  Event event_;
};

// The slot of a route (kMaxRoutes: a spare slot that no reply reaches).
ResponseSlot& Slot(size_t route);

// Held by every command for its whole transaction, the wait included.
std::recursive_mutex& LibraryLock();

// -1 when the link is closed (no wait), 1 when the event came in time, -4 else.
int WaitForReply(Event& event, int timeoutMs);

}  // namespace kavrel
