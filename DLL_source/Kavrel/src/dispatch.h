// SPDX-License-Identifier: MIT
// Routes a received packet to the response slot of the export waiting for it,
// or to a notification handler.
#pragma once

#include "frame_reader.h"

namespace kavrel {

// Runs exactly one handler, or none for a packet that matches no route.
void Dispatch(const Packet& packet);

}  // namespace kavrel
