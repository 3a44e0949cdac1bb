// SPDX-License-Identifier: MIT
// The serial link: Connect and Disconnect open and close it; the receiver thread
// reads the port and hands every packet to the dispatcher.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavrel::link {

bool IsOpen();

// Writes one whole frame; false when the link is closed or the write failed.
bool WriteFrame(const uint8_t* frame, size_t len);

}  // namespace kavrel::link
