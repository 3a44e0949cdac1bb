// SPDX-License-Identifier: MIT
// Faults cost only whoever causes them: clients that die, send garbage, stall
// or never read; the device going away and coming back; kavreld stopping in
// the middle of a transaction.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "Kavrel.h"
#include "frame.h"
#include "service_fixture.h"

namespace kavreld_test {
namespace {

constexpr int kReplyMs = 5000;

// A well-behaved client's round trips still work.
void ExpectRoundTrips(RawClient& client, int count) {
  for (int i = 0; i < count; ++i) {
    client.SendPacket(ReadRequest(2));
    const auto reply = client.ReadPacket(kReplyMs);
    ASSERT_TRUE(reply) << "round " << i;
    EXPECT_EQ(reply->at(2), 2);
  }
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class FaultTest : public ServiceTest {};

TEST_F(FaultTest, AClientThatDiesMidTransactionDisturbsNobody) {
  Sim("fault delay 300");
  {
    RawClient dying(ControlSocket());
    dying.SendPacket(ReadRequest(1));
    ASSERT_TRUE(sim_.WaitForRequests(1, kReplyMs));
  }
  RawClient other(ControlSocket());
  ExpectRoundTrips(other, 3);
  EXPECT_FALSE(other.ReadPacket(500));  // the dead client's reply went nowhere
}

TEST_F(FaultTest, GarbageAndHalfFramesCostOnlyTheirSender) {
  RawClient noisy(ControlSocket());
  noisy.SendBytes({0x00, 0x13, 0x37, 0xF2, 0xF1, 0xF2, 0xF1, 0x00, 0xF2});  // noise, empty and short frames
  noisy.SendBytes({0xF1, 0x00, 0x02, 0x01, 0x00, 0xF2});                    // wrong checksum
  noisy.SendBytes({0xF1, 0x00, 0x02, 0xF0, 0x04, 0xAC, 0xF2});              // bad escape
  noisy.SendBytes(Bytes(3000, 0x11));                                       // no frame at all
  Bytes overlong(2001, 0x22);
  overlong[0] = 0xF1;
  noisy.SendBytes(overlong);                                                // overlong frame
  noisy.SendBytes({0xF1, 0x00, 0x02});                                      // stalls half-way
  RawClient other(ControlSocket());
  ExpectRoundTrips(other, 3);
  Child program = RunLibraryClient({"loop", "gps", "10"}, "program.out");
  EXPECT_EQ(program.Wait(120000), 0) << program.Output();
  EXPECT_FALSE(noisy.ReadPacket(200));
  EXPECT_TRUE(WaitForLog("sent a malformed frame")) << Log();
  // The stalled sender finishes its frame later and is served.
  noisy.SendBytes({0x01, 0xAC, 0xF2});
  const auto reply = noisy.ReadPacket(kReplyMs);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->at(2), 1);
}

class SlowReaderTest : public ServiceTest {
  std::string ConfigText() const override { return "client-output-limit = 16384\n"; }
};

TEST_F(SlowReaderTest, AClientThatNeverReadsIsDisconnectedAndOthersGetEverything) {
  RawClient sluggard(ControlSocket());
  RawClient reader(ReadOnlySocket());
  sluggard.SendPacket(ReadRequest(1));  // known to kavreld before the flood
  ASSERT_TRUE(sim_.WaitForRequests(1, kReplyMs));
  Bytes alarm = {0x00, COMMAND_NOTIFY, 0x03, 0x04};
  alarm.push_back(kavrel::Crc8(alarm.data(), alarm.size()));
  // Bursts the reader takes in full before the next one; the sluggard's
  // backlog grows with every burst until it passes the limit.
  constexpr int kBursts = 10;
  constexpr int kAlarmsPerBurst = 1000;
  for (int burst = 0; burst < kBursts; ++burst) {
    Sim("flood alarm " + std::to_string(kAlarmsPerBurst) + " 4");
    for (int received = 0; received < kAlarmsPerBurst; ++received) {
      const auto packet = reader.ReadPacket(20000);
      ASSERT_TRUE(packet) << "burst " << burst << ": " << received << " alarms came";
      ASSERT_EQ(*packet, alarm);
    }
  }
  EXPECT_TRUE(WaitForLog("does not read what it is sent")) << Log();
  EXPECT_TRUE(sluggard.WaitClosed(kReplyMs));
}

TEST_F(FaultTest, TheDeviceGoesAwayAndComesBackWhileClientsStayConnected) {
  ::setenv("KAVREL_SERIAL_PORT", ControlSocket().c_str(), 1);
  ::setenv("KAVREL_TRACE", "0", 1);
  ASSERT_EQ(Connect(), RESULT_OK);
  int version = 0;
  EXPECT_EQ(GetMCUVersion(&version), RESULT_OK);

  // The link goes first: the pseudo-terminal's number is free once the
  // simulator hangs up, and another test's simulator may be given it.
  ::unlink(DeviceLink().c_str());
  sim_.Hangup();
  ASSERT_TRUE(WaitForLog("went away")) << Log();
  EXPECT_EQ(GetMCUVersion(&version), RESULT_TIMEOUT);
  EXPECT_EQ(GetMCUVersion(&version), RESULT_TIMEOUT);

  std::string error;
  ASSERT_TRUE(sim_.Start(&error)) << error;
  LinkDevice();
  ASSERT_TRUE(WaitForLog("is back")) << Log();
  EXPECT_EQ(GetMCUVersion(&version), RESULT_OK);  // the same connection goes on
  Disconnect();
  const std::string log = Log();
  EXPECT_EQ(Occurrences(log, "went away"), 1u) << log;
  EXPECT_LE(Occurrences(log, "cannot open device"), 1u) << log;
}

TEST_F(FaultTest, SigtermFinishesTheTransactionOnTheLineThenStops) {
  Sim("fault delay 400");
  RawClient client(ControlSocket());
  client.SendPacket(ReadRequest(1));
  ASSERT_TRUE(sim_.WaitForRequests(1, kReplyMs));
  kavreld_.Signal(SIGTERM);
  const auto reply = client.ReadPacket(kReplyMs);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->at(2), 1);
  EXPECT_EQ(StopKavreld(), 0) << Log();
  struct stat status {};
  EXPECT_NE(::stat(ControlSocket().c_str(), &status), 0);
  EXPECT_NE(::stat(ReadOnlySocket().c_str(), &status), 0);
  EXPECT_NE(Log().find("stopping after the transaction on the line"), std::string::npos) << Log();
}

}  // namespace
}  // namespace kavreld_test
