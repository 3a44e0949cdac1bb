// SPDX-License-Identifier: MIT
// The read-only socket forwards exactly one known query with its data length,
// or a pass-through holding exactly one inner frame that is a read of the
// battery module; everything else is answered by kavreld with status 0 and
// never reaches the controller. The oracle is the simulator: what it received
// and its state, judged from the controller's command bytes.
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "Kavrel.h"
#include "frame.h"
#include "routes.h"
#include "service_fixture.h"

namespace kavreld_test {
namespace {

constexpr int kReplyMs = 5000;
constexpr int kMutations = 120000;
constexpr int kBatch = 400;
constexpr uint8_t kPassThrough[] = {0x80, 0x06, 0x01};
// The G-sensor's registers; the axis registers change by themselves.
constexpr int kLastRegister = 57;
constexpr int kFirstAxisRegister = 50;
constexpr int kLastAxisRegister = 55;

Bytes WithChecksum(Bytes packet) {
  packet.push_back(kavrel::Crc8(packet.data(), packet.size()));
  return packet;
}

// The module's frame: F1, its packet with checksum, F2.
Bytes InnerFrame(const Bytes& packet, bool goodChecksum = true) {
  Bytes frame = {0xF1};
  frame.insert(frame.end(), packet.begin(), packet.end());
  frame.push_back(static_cast<uint8_t>(kavrel::Crc8(packet.data(), packet.size()) ^ (goodChecksum ? 0 : 0x5A)));
  frame.push_back(0xF2);
  return frame;
}

// 80 06 01, the length field, then the inner bytes as they are. The length
// field is the inner bytes' length once escaped (F0..F3 take two bytes),
// unless one is given.
Bytes PassThrough(const Bytes& inner, int lengthField = -1) {
  size_t escaped = 0;
  for (const uint8_t byte : inner) escaped += byte >= 0xF0 && byte <= 0xF3 ? 2 : 1;
  const size_t length = lengthField < 0 ? escaped : static_cast<size_t>(lengthField);
  Bytes packet(std::begin(kPassThrough), std::end(kPassThrough));
  packet.push_back(static_cast<uint8_t>(length & 0xFF));
  packet.push_back(static_cast<uint8_t>(length >> 8));
  packet.insert(packet.end(), inner.begin(), inner.end());
  return packet;
}

Bytes Joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What the read-only socket may let reach the controller, in the
// controller's command bytes: a read of the main board (00) or the PoE
// controller (0B), or a pass-through with one read frame of the module and
// nothing after it (checksum included: 12 bytes).
bool IsRead(const Bytes& packet) {
  if (packet.size() < 4) return false;
  if ((packet[0] == 0x00 || packet[0] == 0x0B) && packet[1] == 0x02) return true;
  return packet.size() == 12 && packet[0] == 0x80 && packet[1] == 0x06 && packet[2] == 0x01 &&
         packet[5] == 0xF1 && packet[7] == 0x02 && packet[10] == 0xF2;
}

const Bytes kBatteryRead = {0x0A, 0x02, 0x0B};          // smart battery: delay index
const Bytes kBatteryWrite = {0x0A, 0x03, 0x0B, 0x03};   // smart battery: delay index 3
const Bytes kFlashUpdate = {0x00, 0x03, 0x20, 0x01};    // module: save its settings
const Bytes kModuleMdoWrite = {0x00, 0x03, 0x21, 0x03};  // module outputs on

struct Refused {
  const char* what;
  Bytes request;
};

const Refused kRefused[] = {
    {"a read with a bad inner checksum and length",
     {0x80, 0x06, 0x01, 0x06, 0x00, 0xF1, 0x0A, 0x02, 0x0B, 0x00, 0xF2}},
    {"a read followed by a whole inner write",
     PassThrough(Joined(InnerFrame(kBatteryRead), InnerFrame(kBatteryWrite)))},
    {"a read followed by the module's flash update",
     PassThrough(Joined(InnerFrame(kBatteryRead), InnerFrame(kFlashUpdate)))},
    {"a read followed by a write of the module's outputs",
     PassThrough(Joined(InnerFrame(kBatteryRead), InnerFrame(kModuleMdoWrite)))},
    {"two reads", PassThrough(Joined(InnerFrame(kBatteryRead), InnerFrame(kBatteryRead)))},
    {"a read with a stray byte after its frame", PassThrough(Joined(InnerFrame(kBatteryRead), {0x00}))},
    {"a byte before the read's frame", PassThrough(Joined({0x00}, InnerFrame(kBatteryRead)))},
    {"an inner read with a data byte", PassThrough(InnerFrame({0x0A, 0x02, 0x0B, 0x00}))},
    {"an inner read of an address the module has no read for", PassThrough(InnerFrame({0x00, 0x02, 0x7F}))},
    {"an inner read with a bad checksum", PassThrough(InnerFrame(kBatteryRead, false))},
    {"an inner read behind a length field one too long", PassThrough(InnerFrame(kBatteryRead), 7)},
    {"an inner read without its end byte", PassThrough({0xF1, 0x0A, 0x02, 0x0B, 0x74, 0x00})},
    {"the inner write alone", PassThrough(InnerFrame(kBatteryWrite))},
    {"a main-board read with a stray data byte", {0x00, 0x02, 0x01, 0x00}},
    {"a PoE read with a stray data byte", {0x0B, 0x02, 0x04, 0x07}},
    {"a SIM read without its module", {0x00, 0x02, 0x2D}},
    {"a G-sensor read with one data byte", {0x00, 0x02, 0x23, 0x00}},
    {"a G-sensor read with three data bytes", {0x00, 0x02, 0x23, 0x00, 0x06, 0x00}},
};

class ReadOnlyFilterTest : public ServiceTest {
  // A long run of requests on one client: none of its own time-outs may
  // disconnect it.
  std::string ConfigText() const override { return "client-timeout-limit = 1000\n"; }
};

TEST_F(ReadOnlyFilterTest, AnythingButOneExactQueryIsAnsweredHereWithoutTouchingTheLine) {
  RawClient client(ReadOnlySocket());
  sim_.ClearRequests();
  for (const Refused& refused : kRefused) {
    client.SendPacket(refused.request);
    const auto reply = client.ReadPacket(kReplyMs);
    ASSERT_TRUE(reply) << refused.what;
    const Bytes& r = refused.request;
    EXPECT_EQ(*reply, WithChecksum({r[0], r[1], r[2], 0x00})) << refused.what;
  }
  EXPECT_EQ(sim_.RequestCount(), 0u);
  // The one exact battery read goes through.
  client.SendPacket(PassThrough(InnerFrame(kBatteryRead)));
  ASSERT_TRUE(client.ReadPacket(kReplyMs));
  EXPECT_EQ(sim_.RequestCount(), 1u);
  EXPECT_TRUE(WaitForLog("refused a request (80 06 01) from client 1")) << Log();
}

// Every value the simulator shows that only a request could change: its
// items but the clocks, and the G-sensor's registers.
std::map<std::string, std::string> SimState(kavrel::sim::Simulator& sim) {
  std::map<std::string, std::string> state;
  std::istringstream help(sim.Command("help"));
  bool items = false;
  for (std::string line; std::getline(help, line);) {
    if (line.rfind("Items", 0) == 0) items = true;
    std::istringstream words(line);
    std::string name, shown;
    if (!items || !(words >> name >> shown) || shown == "-") continue;
    state[name] = sim.Command("get " + name);
  }
  for (int reg = 0; reg <= kLastRegister; ++reg) {
    if (reg >= kFirstAxisRegister && reg <= kLastAxisRegister) continue;
    const std::string item = "gsensor " + std::to_string(reg);
    state[item] = sim.Command("get " + item);
  }
  return state;
}

// Reads the simulator leaves unanswered (an argument out of its range): on
// one client alone each would hold the line for its whole time-out, costing
// the run time and proving nothing about the filter.
bool SimulatorLeavesUnanswered(const Bytes& p) {
  if (p.size() == 4 && p[0] == 0x00 && p[1] == 0x02 && p[2] == 0x2D) return p[3] >= 4;
  if (p.size() == 4 && p[0] == 0x0B && p[1] == 0x02 && p[2] == 0x0C) return p[3] < 1 || p[3] > 4;
  if (p.size() == 5 && p[0] == 0x00 && p[1] == 0x02 && p[2] == 0x23) return p[3] > kLastRegister || p[4] == 0;
  return false;
}

class Mutator {
 public:
  Mutator() {
    const kavrel::RouteTable& routes = kavrel::Routes();
    for (size_t i = 0; i < routes.count; ++i) {
      const kavrel::Route& route = routes.routes[i];
      seeds_.push_back({route.device, route.command, route.address, 0x01, 0x01});
    }
    for (const Refused& refused : kRefused) seeds_.push_back(refused.request);
    for (const Bytes& inner : {kBatteryRead, kBatteryWrite, kFlashUpdate, kModuleMdoWrite}) {
      seeds_.push_back(PassThrough(InnerFrame(inner)));
    }
  }

  Bytes Next() {
    for (;;) {
      Bytes packet = seeds_[Below(seeds_.size())];
      for (size_t n = 1 + Below(3); n > 0; --n) Mutate(packet);
      if (packet.size() >= kavrel::kMinPacket && !SimulatorLeavesUnanswered(packet)) return packet;
    }
  }

 private:
  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
  uint8_t AnyByte() { return static_cast<uint8_t>(Below(256)); }

  void Mutate(Bytes& p) {
    static const uint8_t kFrameBytes[] = {0xF0, 0xF1, 0xF2, 0xF3, 0x02, 0x03};
    switch (Below(8)) {
      case 0: p.push_back(AnyByte()); break;
      case 1: if (p.size() > 3) p.pop_back(); break;
      case 2: p[Below(p.size())] = AnyByte(); break;
      case 3: p[Below(p.size())] = kFrameBytes[Below(sizeof kFrameBytes)]; break;
      case 4: p = Joined(p, InnerFrame(Below(2) ? kBatteryWrite : kFlashUpdate)); break;
      case 5: p = Joined(p, InnerFrame(kBatteryRead)); break;
      case 6: p.insert(p.begin() + static_cast<long>(Below(p.size())), AnyByte()); break;
      default:  // the length field made right for what follows it
        if (p.size() > 5 && p[0] == 0x80) p = PassThrough(Bytes(p.begin() + 5, p.end()));
        break;
    }
  }

  std::mt19937 random_{20261215};
  std::vector<Bytes> seeds_;
};

TEST_F(ReadOnlyFilterTest, ALongMutationRunChangesNothingAndSendsOnlyReads) {
  // Settings that differ from the saved ones: a flash update would save them,
  // and a power cycle would then keep them.
  Sim("set wifi 0");
  Sim("set bat-mdo 1");
  const auto before = SimState(sim_);
  sim_.ClearRequests();

  RawClient client(ReadOnlySocket());
  Mutator mutator;
  // A read of 42 G-sensor registers from register 5: its reply, the register
  // and 42 values, comes after every reply of the batch before it.
  const Bytes marker = {0x00, 0x02, 0x23, 0x05, 42};
  const auto isMarkerReply = [](const Bytes& reply) { return reply.size() == 3 + 1 + 42 + 1 && reply[3] == 5; };
  int markersSeen = 0;
  for (int batch = 0; batch < kMutations / kBatch; ++batch) {
    for (int i = 0; i < kBatch; ++i) client.SendPacket(mutator.Next());
    client.SendPacket(marker);
    while (markersSeen <= batch) {
      const auto reply = client.ReadPacket(kReplyMs);
      ASSERT_TRUE(reply) << "batch " << batch << "\n" << Log();
      if (isMarkerReply(*reply)) ++markersSeen;
    }
  }
  ASSERT_TRUE(client.connected());

  size_t forwarded = 0;
  for (const Bytes& frame : sim_.Requests()) {
    const Bytes packet = PacketOf(frame);
    EXPECT_TRUE(IsRead(packet)) << "reached the controller: " << ::testing::PrintToString(packet);
    ++forwarded;
  }
  EXPECT_GT(forwarded, static_cast<size_t>(2 * kMutations / kBatch));  // more than the markers
  EXPECT_EQ(SimState(sim_), before);
  Sim("power-cycle");
  // The saved settings were never written.
  EXPECT_EQ(sim_.Command("get wifi"), "9");
  EXPECT_EQ(sim_.Command("get bat-mdo"), "0");
}

}  // namespace
}  // namespace kavreld_test
