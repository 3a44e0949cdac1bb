#include "slots.h"

#include <algorithm>
#include <cstring>

#include "link.h"

namespace kavrel {

void ResponseSlot::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  content_.status = 0;
  content_.count = 0;
  event_.Reset();
}

SlotContent ResponseSlot::Take(size_t n) {
  SlotContent copy;
  std::lock_guard<std::mutex> lock(mutex_);
  copy.status = content_.status;
  copy.count = content_.count;
  copy.leading = content_.leading;
  std::memcpy(copy.bytes, content_.bytes, std::min(n, sizeof copy.bytes));
  return copy;
}

// Slots and the lock live as long as the process: the receiver thread of a
// host that exits without Disconnect may still fill a slot.
ResponseSlot& Slot(size_t route) {
  static ResponseSlot* slots = new ResponseSlot[kMaxRoutes + 1];
  return slots[route < kMaxRoutes ? route : kMaxRoutes];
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
