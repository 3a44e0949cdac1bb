// SPDX-License-Identifier: MIT
// Notifications: the sleep key, system alarms and battery events, handed to the
// application's callbacks on library threads.
#pragma once

#include "frame_reader.h"

namespace kavrel {

// Connect and Disconnect: the worker that stays parked for notifications
// while the link is open.
void StartCallbackWorker();
void StopCallbackWorker();

// Key (address 1) and system alarm (address 3) packets of the main board.
void HandleNotification(const Packet& packet);

// A pass-through packet that carries a battery event: true when the packet was
// one (called back or, with a bad inner checksum, dropped).
bool HandleBatteryNotification(const Packet& packet);

}  // namespace kavrel
