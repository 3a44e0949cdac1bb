// SPDX-License-Identifier: MIT
// Many programs on one controller: no failure, no cross-talk, fair turns, and
// no client ever gets a reply meant for another.
#include <cstdio>
#include <string>
#include <vector>

#include "Kavrel.h"
#include "frame.h"
#include "service_fixture.h"

namespace kavreld_test {
namespace {

constexpr int kProgramTimeoutMs = 180000;

class SharingTest : public ServiceTest {};

TEST_F(SharingTest, ConcurrentProgramsEachReadBackTheirOwnSettings) {
  // Each program owns one item: a reply routed to the wrong program shows as
  // a value it did not set, or as a failed call.
  std::vector<Child> programs;
  for (const char* item : {"bt", "gps", "wol", "ext12v", "startup", "battery-mdo"}) {
    programs.push_back(RunLibraryClient({"loop", item, "30"}, std::string("client-") + item + ".out"));
  }
  Child status = RunKavrelctl({"status"}, "status.out");
  Child get = RunKavrelctl({"get", "voltage"}, "get.out");
  for (Child& program : programs) EXPECT_EQ(program.Wait(kProgramTimeoutMs), 0) << program.Output();
  EXPECT_EQ(status.Wait(kProgramTimeoutMs), 0) << status.Output();
  EXPECT_EQ(get.Wait(kProgramTimeoutMs), 0) << get.Output();
  EXPECT_NE(get.Output().find("12.3 V"), std::string::npos) << get.Output();
}

TEST_F(SharingTest, AClientLoopingOnRequestsDoesNotStarveAnother) {
  // Slow replies let the flooder's requests pile up in kavreld.
  Sim("fault delay 150 always");
  RawClient flooder(ControlSocket());
  for (int i = 0; i < 400; ++i) flooder.SendPacket(ReadRequest(1));
  ASSERT_TRUE(sim_.WaitForRequests(1, 5000));

  RawClient other(ControlSocket());
  constexpr int kRounds = 4;
  for (int i = 0; i < kRounds; ++i) {
    other.SendPacket(ReadRequest(2));
    const auto reply = other.ReadPacket(5000);
    ASSERT_TRUE(reply) << "round " << i;
    EXPECT_EQ((*reply)[2], 2);
  }
  // Round robin: between two requests of the other client the line carries
  // at most the flooder's transaction in flight and its next turn.
  std::vector<size_t> positions;
  const auto requests = sim_.Requests();
  for (size_t i = 0; i < requests.size(); ++i) {
    if (PacketOf(requests[i]).at(2) == 2) positions.push_back(i);
  }
  ASSERT_EQ(positions.size(), static_cast<size_t>(kRounds));
  for (size_t i = 1; i < positions.size(); ++i) EXPECT_LE(positions[i] - positions[i - 1] - 1, 2u) << i;
}

TEST_F(SharingTest, AReplyAfterTheTimeOutReachesNobody) {
  Sim("fault delay 1500");
  RawClient late(ControlSocket());
  RawClient next(ControlSocket());
  late.SendPacket(ReadRequest(1));
  ASSERT_TRUE(WaitForLog("got no reply: timeout")) << Log();

  next.SendPacket(ReadRequest(2));
  const auto reply = next.ReadPacket(5000);
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[2], 2);
  // The reply to the first request comes 1500 ms after it was sent: neither
  // its sender (whose library stopped waiting) nor the other client gets it.
  ASSERT_TRUE(sim_.WaitForRequests(2, 5000));
  EXPECT_FALSE(late.ReadPacket(2500));
  EXPECT_FALSE(next.ReadPacket(100));
}

TEST_F(SharingTest, TheBatteryModuleHasItsLongerTimeOut) {
  Sim("fault delay 1200 count 2");
  RawClient client(ControlSocket());
  client.SendPacket(BatteryRequest(0x00, COMMAND_READ, 0x01));
  const auto reply = client.ReadPacket(5000);
  ASSERT_TRUE(reply) << Log();
  EXPECT_EQ(reply->at(0), DEVICE_PASSTHROUGH);
  client.SendPacket(ReadRequest(1));  // the main board's 1000 ms are over first
  EXPECT_FALSE(client.ReadPacket(3000));
}

TEST_F(SharingTest, ABatteryEventDuringABatteryRequestIsANotificationNotItsReply) {
  // The module's event (value 8) comes on the line just before its reply.
  Bytes event = {DEVICE_PASSTHROUGH, COMMAND_PASSTHROUGH, 0x01, 0x00, 0xF1, DEVICE_BATTERY, COMMAND_NOTIFY, 0x01, 0x08};
  event.push_back(kavrel::Crc8(event.data() + 5, 4));
  event.push_back(0xF2);
  event.push_back(kavrel::Crc8(event.data(), event.size()));
  Bytes frame(kavrel::MaxFrameSize(event.size()));
  frame.resize(kavrel::EncodeFrame(frame.data(), event.data(), event.size()));
  std::string hex;
  for (const uint8_t byte : frame) {
    char text[4];
    std::snprintf(text, sizeof text, " %02X", byte);
    hex += text;
  }
  Sim("fault garbage" + hex);

  RawClient requester(ControlSocket());
  RawClient other(ReadOnlySocket());
  requester.SendPacket(BatteryRequest(0x00, COMMAND_READ, 0x01));
  const auto first = requester.ReadPacket(5000);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, event);
  const auto reply = requester.ReadPacket(5000);
  ASSERT_TRUE(reply);
  EXPECT_EQ(Bytes(reply->begin() + 4, reply->begin() + 8), (Bytes{0xF1, 0x00, 0x02, 0x01}));  // the module's answer
  const auto seen = other.ReadPacket(5000);
  ASSERT_TRUE(seen);
  EXPECT_EQ(*seen, event);
  EXPECT_FALSE(other.ReadPacket(300));  // the reply went to the requester alone
}

TEST_F(SharingTest, TheLibrarySeesATimeOutWhenTheControllerIsSilent) {
  Sim("fault silent");
  Child reader = RunLibraryClient({"read", "2"}, "reader.out");
  EXPECT_EQ(reader.Wait(kProgramTimeoutMs), 0);
  const std::string output = reader.Output();
  const size_t timeout = output.find("result -4");
  ASSERT_NE(timeout, std::string::npos) << output;
  EXPECT_NE(output.find("result 1", timeout), std::string::npos) << output;
}

}  // namespace
}  // namespace kavreld_test
