// SPDX-License-Identifier: MIT
// The routing table: every request kind the library sends on the line, with the
// reply it expects. It is built from the command rows of the families, one
// route per row that goes on the line (the battery module's commands share the
// pass-through route). A route's index is its response slot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "command_row.h"

namespace kavrel {

struct Route {
  uint8_t device;
  uint8_t command;
  uint8_t address;
  ReplyKind kind;
  uint8_t replyLen;
  uint8_t requestLen;  // the request's data bytes (a pass-through: the module's frame, any length)
};

constexpr size_t kMaxRoutes = 64;

struct RouteTable {
  Route routes[kMaxRoutes];
  size_t count;
};

const RouteTable& Routes();

// The index of the route with these header bytes, or -1.
int FindRoute(uint8_t device, uint8_t command, uint8_t address);

// The response slot of a row on the line, or of the pass-through exchange for a
// battery module row.
size_t SlotOf(const Row& row);

// How long a request of this kind waits for its reply.
int ReplyWaitMs(const Route& route);

// The families' rows (each defined in its family's file).
extern const RowList kMainboardVersionsAndPowerInputRows;
extern const RowList kPowerManagementRows;
extern const RowList kPeripheralSwitchRows;
extern const RowList kDigitalIoRows;
extern const RowList kWatchdogRows;
extern const RowList kGsensorRows;
extern const RowList kPoeRows;
extern const RowList kPassThroughRows;
// The battery module's own rows: not routes of the line, each travels inside
// a pass-through exchange.
extern const RowList kBatteryModuleRows;

}  // namespace kavrel
