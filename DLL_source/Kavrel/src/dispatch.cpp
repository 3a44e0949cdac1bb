// SPDX-License-Identifier: MIT
#include "dispatch.h"

#include <algorithm>
#include <cstring>

#include "battery_exchange.h"
#include "notify.h"
#include "routes.h"
#include "slots.h"

namespace kavrel {

namespace {

// Received packets are sorted by device and command: pass-through packets and main board
// notifications go to their own handlers, and the rest are looked up in the routing table. A
// matching route tells FillSlot how to check and store the reply in the response slot that has the
// route's index, so routes and slots must stay in the same order.
constexpr size_t kMaxRegisterBytes = 127;

// Every handler signals its slot, so a reply of the wrong length ends the wait
// at once; only an accepted reply sets a status.
void FillSlot(const Route& route, ResponseSlot& slot, const Packet& p) {
  const size_t n = static_cast<size_t>(p.nDataLen);
  slot.Complete(p, [&](SlotContent& c) {
    switch (route.kind) {
      case ReplyKind::kValues:
        if (n != route.replyLen) return;
        std::memcpy(c.bytes, p.byData, n);
        c.count = static_cast<int>(n);
        c.status = RESULT_OK;
        return;
      case ReplyKind::kAck:
        // The acknowledgement byte itself becomes the status, unlike the other kinds, which store
        // RESULT_OK.
        if (n == 1) c.status = p.byData[0];
        return;
      case ReplyKind::kRegisters:
        if (n < 2) return;
        c.leading = p.byData[0];
        c.count = static_cast<int>(n - 1);
        std::memcpy(c.bytes, p.byData + 1, std::min(n - 1, kMaxRegisterBytes));
        c.status = RESULT_OK;
        return;
      case ReplyKind::kPassThrough:
        return;
    }
  });
}

}  // namespace

void Dispatch(const Packet& packet) {
  if (packet.byDevice == DEVICE_PASSTHROUGH && packet.byCommand == COMMAND_PASSTHROUGH) {
    HandlePassThrough(packet);
    return;
  }
  if (packet.byDevice == DEVICE_MAINBOARD && packet.byCommand == COMMAND_NOTIFY) {
    HandleNotification(packet);
    return;
  }
  // A negative index means no route matches; the packet is then dropped and no slot is signalled.
  const int route = FindRoute(packet.byDevice, packet.byCommand, packet.byAddress);
  if (route >= 0) FillSlot(Routes().routes[route], Slot(static_cast<size_t>(route)), packet);
}

}  // namespace kavrel
