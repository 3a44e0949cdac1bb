// A fresh simulator on its own pseudo-terminal for every test, and the
// library connected to it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Kavrel.h"
#include "frame.h"
#include "simulator.h"

using Bytes = std::vector<uint8_t>;

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim_.Start(&error)) << error;
    ::setenv("KAVREL_SERIAL_PORT", sim_.SlavePath().c_str(), 1);
    ASSERT_EQ(Connect(), RESULT_OK);
  }

  void TearDown() override { Disconnect(); }

  // Runs a control line; an error reply fails the test.
  std::string Sim(const std::string& line) {
    const std::string reply = sim_.Command(line);
    EXPECT_NE(reply.rfind("error", 0), 0u) << line << " -> " << reply;
    return reply;
  }

  // The request frames received since the last call.
  std::vector<Bytes> TakeRequests() {
    auto requests = sim_.Requests();
    sim_.ClearRequests();
    return requests;
  }

  kavrel::sim::Simulator sim_;
};

// The packet of a request frame: unescaped, start and end byte removed.
inline Bytes PacketOf(const Bytes& frame) {
  if (frame.size() < 2) return {};
  Bytes packet(frame.size());
  size_t n = 0;
  if (!kavrel::UnescapeFrame(frame.data() + 1, frame.size() - 2, packet.data(), &n)) return {};
  packet.resize(n);
  return packet;
}

// The data bytes of a request: between the address and the checksum.
inline Bytes DataOf(const Bytes& frame) {
  const Bytes packet = PacketOf(frame);
  if (packet.size() < 4) return {};
  return Bytes(packet.begin() + 3, packet.end() - 1);
}

// Milliseconds a call took.
template <typename F>
long ElapsedMs(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}
