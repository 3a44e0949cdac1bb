// SPDX-License-Identifier: MIT
#include "routes.h"

namespace kavrel {

namespace {

// The order of the families and of their rows sets each route's index, which is also its response
// slot.
constexpr const RowList* kFamilies[] = {
    &kMainboardVersionsAndPowerInputRows, &kPowerManagementRows, &kPeripheralSwitchRows,
    &kDigitalIoRows, &kWatchdogRows, &kGsensorRows, &kPoeRows, &kPassThroughRows,
};

constexpr int kReplyWaitMs = 1000;
constexpr int kBatteryReplyWaitMs = 2000;

RouteTable BuildRoutes() {
  RouteTable table{};
  for (const RowList* family : kFamilies) {
    // The bound keeps the table within its 64 entries; rows past it get no route.
    for (size_t i = 0; i < family->count && table.count < kMaxRoutes; ++i) {
      const Row& row = *family->rows[i];
      table.routes[table.count++] = {row.target.device, row.command, row.address, row.reply, row.replyLen, row.dataLen};
    }
  }
  return table;
}

}  // namespace

// Built once, on the first call; C++ makes that initialisation thread-safe, and the table is
// constant afterwards.
const RouteTable& Routes() {
  static const RouteTable table = BuildRoutes();
  return table;
}

// The first match wins, so a later row with the same three bytes is not reached.
int FindRoute(uint8_t device, uint8_t command, uint8_t address) {
  const RouteTable& table = Routes();
  for (size_t i = 0; i < table.count; ++i) {
    const Route& r = table.routes[i];
    if (r.device == device && r.command == command && r.address == address) return static_cast<int>(i);
  }
  return -1;
}

size_t SlotOf(const Row& row) {
  // A battery module row borrows the first pass-through row, so that list must not be empty.
  const Row& onLine = row.target.channel == Channel::kLine ? row : *kPassThroughRows.rows[0];
  const int route = FindRoute(onLine.target.device, onLine.command, onLine.address);
  return route < 0 ? kMaxRoutes : static_cast<size_t>(route);
}

int ReplyWaitMs(const Route& route) {
  return route.kind == ReplyKind::kPassThrough ? kBatteryReplyWaitMs : kReplyWaitMs;
}

}  // namespace kavrel
