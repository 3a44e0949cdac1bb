#include "dispatch.h"

#include <algorithm>
#include <cstring>

#include "battery_exchange.h"
#include "notify.h"
#include "slots.h"

namespace kavrel {

namespace {

constexpr size_t kMaxRegisterBytes = 127;

const Route* FindRoute(const Packet& p, SlotId* id) {
  for (int i = 0; i < kPassThrough; ++i) {
    const Route& r = kRoutes[i];
    if (r.device == p.byDevice && r.command == p.byCommand && r.address == p.byAddress) {
      *id = static_cast<SlotId>(i);
      return &r;
    }
  }
  return nullptr;
}

// Every handler signals its slot, so a reply of the wrong length ends the wait
// at once; only an accepted reply sets a status.
void FillSlot(const Route& route, ResponseSlot& slot, const Packet& p) {
  const size_t n = static_cast<size_t>(p.nDataLen);
  slot.Complete([&](SlotContent& c) {
    switch (route.kind) {
      case ReplyKind::kRead:
        if (n != route.replyLen) return;
        std::memcpy(c.bytes, p.byData, n);
        c.count = static_cast<int>(n);
        c.status = RESULT_OK;
        return;
      case ReplyKind::kWrite:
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
  SlotId id;
  if (const Route* route = FindRoute(packet, &id)) FillSlot(*route, Slot(id), packet);
}

}  // namespace kavrel
