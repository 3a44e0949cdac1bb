// SPDX-License-Identifier: MIT
// The link fixture on Linux, with what only Linux sees: the simulator object
// of the running test and the request frames it received.
#pragma once

#include <cstdint>
#include <vector>

#include "frame_packet.h"
#include "link_fixture.h"
#include "simulator.h"

// The running test's simulator (link_fixture_posix.cpp starts it before the
// test and destroys it after).
kavrel::sim::Simulator& TestSimulator();

// The request frames received since the last call.
std::vector<Bytes> TakeRequests();

// The fixture of Linux-only test programs, naming the simulator as sim_.
class SimTest : public LinkTest {
 protected:
  kavrel::sim::Simulator& sim_ = TestSimulator();
};

// The data bytes of a request: between the address and the checksum.
inline Bytes DataOf(const Bytes& frame) {
  const Bytes packet = PacketOf(frame);
  if (packet.size() < 4) return {};
  return Bytes(packet.begin() + 3, packet.end() - 1);
}
