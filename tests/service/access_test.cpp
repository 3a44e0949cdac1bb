// SPDX-License-Identifier: MIT
// Who may do what: the read-only socket answers queries and refuses every
// setting itself, with nothing sent to the device; the control socket is for
// the group; the number of clients is bounded.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "Kavrel.h"
#include "frame.h"
#include "routes.h"
#include "service_fixture.h"

namespace kavreld_test {
namespace {

// Checks what kavreld lets each client do, by comparing the replies a client gets with the
// requests that reach the simulated device. A refused setting still gets a reply, so the request
// count is what shows that the device was left alone. Raw clients test the packets themselves,
// while one test goes through the library and kavrelctl. The log serves both as a result to check
// and as a signal that kavreld has handled an event.
constexpr int kReplyMs = 5000;

// The checksum covers the whole packet as passed and is computed before it is appended, so a
// refusal of 00 03 16 is 00 03 16 00 and then the checksum of those four bytes.
Bytes WithChecksum(Bytes packet) {
  packet.push_back(kavrel::Crc8(packet.data(), packet.size()));
  return packet;
}

class AccessTest : public ServiceTest {};

TEST_F(AccessTest, TheReadOnlySocketRefusesEverySettingWithoutTouchingTheDevice) {
  RawClient client(ReadOnlySocket());
  sim_.ClearRequests();
  // Every write of the routing table: its acknowledgement with status 0.
  int writes = 0;
  const kavrel::RouteTable& routes = kavrel::Routes();
  for (size_t i = 0; i < routes.count; ++i) {
    const kavrel::Route& route = routes.routes[i];
    // An acknowledgement as reply marks a route as a write; the queries in the table are skipped.
    if (route.kind != kavrel::ReplyKind::kAck) continue;
    ++writes;
    client.SendPacket({route.device, route.command, route.address, 0x01});
    const auto reply = client.ReadPacket(kReplyMs);
    ASSERT_TRUE(reply) << int(route.device) << "/" << int(route.address);
    EXPECT_EQ(*reply, WithChecksum({route.device, route.command, route.address, 0x00}));
  }
  // Guards against a loop that skipped everything. A write added to the routing table changes this
  // number.
  EXPECT_EQ(writes, 22);
  // The battery module's settings: its writes and its flash update. A
  // pass-through reply without an inner frame is a status of 0.
  const Bytes batterySettings[] = {BatteryRequest(0x00, COMMAND_WRITE, 0x21, {0x03}),
                                   BatteryRequest(0x00, COMMAND_WRITE, 0x20, {0x01}),
                                   BatteryRequest(DEVICE_BATTERY, COMMAND_WRITE, 0x0B, {0x02}),
                                   {DEVICE_PASSTHROUGH, COMMAND_PASSTHROUGH, 0x01, 0x02, 0x00, 0x11, 0x22}};
  for (const Bytes& request : batterySettings) {
    client.SendPacket(request);
    const auto reply = client.ReadPacket(kReplyMs);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, WithChecksum({DEVICE_PASSTHROUGH, COMMAND_PASSTHROUGH, 0x01, 0x00}));
  }
  // 22 routed writes and 4 battery settings were answered by now, and none of the 26 reached the
  // device.
  EXPECT_EQ(sim_.RequestCount(), 0u);

  // Queries go through.
  client.SendPacket(ReadRequest(1));
  auto reply = client.ReadPacket(kReplyMs);
  ASSERT_TRUE(reply);
  EXPECT_EQ(PacketOf(sim_.Requests().at(0)), WithChecksum(ReadRequest(1)));
  client.SendPacket(BatteryRequest(0x00, COMMAND_READ, 0x01));
  reply = client.ReadPacket(kReplyMs);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->at(0), DEVICE_PASSTHROUGH);
  // A bare refusal is five bytes with its checksum, so more than 8 means that the battery reply
  // carries an inner frame.
  EXPECT_GT(reply->size(), 8u);
  EXPECT_EQ(sim_.RequestCount(), 2u);

  const std::string log = Log();
  EXPECT_NE(log.find("refused a setting (00 03 16)"), std::string::npos) << log;
  // The raw client lives in the test process, so the logged peer is this process itself.
  EXPECT_NE(log.find("pid " + std::to_string(::getpid()) + ", uid " + std::to_string(::getuid())),
            std::string::npos)
      << log;
}

TEST_F(AccessTest, ThroughTheLibraryARefusedSettingIsResultFailed) {
  ::setenv("KAVREL_SERIAL_PORT", ReadOnlySocket().c_str(), 1);
  ::setenv("KAVREL_TRACE", "0", 1);
  ASSERT_EQ(Connect(), RESULT_OK);
  sim_.ClearRequests();
  EXPECT_EQ(SetWiFiControl(0, 1), RESULT_FAILED);
  EXPECT_EQ(SetLoadDefault(), RESULT_FAILED);
  EXPECT_EQ(ExBat_SetMDOControl(1, 0), RESULT_FAILED);
  EXPECT_EQ(ExBat_SetFlashUpdate(), RESULT_FAILED);
  EXPECT_EQ(sim_.RequestCount(), 0u);
  int version = 0;
  EXPECT_EQ(GetMCUVersion(&version), RESULT_OK);
  EXPECT_EQ(ExBat_GetMCUVersion(&version), RESULT_OK);
  Disconnect();
  // Only the two version queries arrived; the four settings before them left no request.
  EXPECT_EQ(sim_.RequestCount(), 2u);

  Child set = RunKavrelctl({"set", "wifi", "0", "1"}, "set.out", ReadOnlySocket());
  EXPECT_NE(set.Wait(60000), 0);
  EXPECT_NE(set.Output().find("RESULT_FAILED"), std::string::npos) << set.Output();
  // kavrelctl's refused setting must leave the count where the two queries put it.
  EXPECT_EQ(sim_.RequestCount(), 2u);
}

TEST_F(AccessTest, TheControlSocketIsForItsGroupAndTheReadOnlySocketForAll) {
  struct stat control {}, readOnly {};
  ASSERT_EQ(::stat(ControlSocket().c_str(), &control), 0);
  ASSERT_EQ(::stat(ReadOnlySocket().c_str(), &readOnly), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for owner and group
  // here, for everyone on the other socket.
  EXPECT_EQ(control.st_mode & 0777, 0660u);
  EXPECT_EQ(readOnly.st_mode & 0777, 0666u);
}

TEST_F(AccessTest, RequestsNoControllerAnswersAreDropped) {
  RawClient client(ControlSocket());
  sim_.ClearRequests();
  client.SendPacket({0x05, 0x02, 0x01});        // a device nobody routes
  client.SendPacket({0x00, COMMAND_NOTIFY, 0x03, 0x01});  // a notification is no request
  client.SendPacket(ReadRequest(1));
  const auto reply = client.ReadPacket(kReplyMs);
  ASSERT_TRUE(reply);
  // The first reply to arrive belongs to the third packet, so the two before it were dropped
  // without an answer.
  EXPECT_EQ(reply->at(2), 1);
  EXPECT_EQ(sim_.RequestCount(), 1u);
  EXPECT_TRUE(WaitForLog("sent a request no controller answers")) << Log();
}

class ClientLimitTest : public ServiceTest {
  std::string ConfigText() const override { return "max-clients = 2\n"; }
};

TEST_F(ClientLimitTest, ClientsBeyondTheLimitAreRefusedWithALogLine) {
  RawClient first(ControlSocket());
  RawClient second(ControlSocket());
  for (RawClient* client : {&first, &second}) {
    // A full exchange with each client makes sure that kavreld has taken in both before the third
    // one connects.
    client->SendPacket(ReadRequest(1));
    ASSERT_TRUE(client->ReadPacket(kReplyMs));
  }
  RawClient third(ControlSocket());
  EXPECT_TRUE(third.WaitClosed(kReplyMs));
  EXPECT_TRUE(WaitForLog("refusing client 3 (pid " + std::to_string(::getpid()))) << Log();
  // Refusing the third client must not disturb those already connected.
  second.SendPacket(ReadRequest(1));
  EXPECT_TRUE(second.ReadPacket(kReplyMs));
  // The read-only socket has room of its own.
  RawClient readOnly(ReadOnlySocket());
  readOnly.SendPacket(ReadRequest(1));
  EXPECT_TRUE(readOnly.ReadPacket(kReplyMs));
  // A place comes free when a client leaves.
  first.Close();
  // Without this wait the fourth client could connect while the first still counts towards the
  // limit of 2, and be refused.
  ASSERT_TRUE(WaitForLog("client 1 (pid " + std::to_string(::getpid()) + ", uid " + std::to_string(::getuid()) +
                         ") disconnected"))
      << Log();
  RawClient fourth(ControlSocket());
  fourth.SendPacket(ReadRequest(1));
  EXPECT_TRUE(fourth.ReadPacket(kReplyMs));
}

}  // namespace
}  // namespace kavreld_test
