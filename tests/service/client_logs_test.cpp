// SPDX-License-Identifier: MIT
// The lines clients cause: bounded per client and kind, with one line that
// sums up what was left out; and every setting from the control socket
// logged with who sent it and what it changes.
#include <unistd.h>

#include <fstream>
#include <string>

#include "Kavrel.h"
#include "service_fixture.h"

namespace kavreld_test {
namespace {

constexpr int kReplyMs = 5000;
constexpr long kSettings = 10000;
constexpr int kBurst = 5;

std::string ProgramName() {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

class LogLimitTest : public ServiceTest {
  std::string ConfigText() const override { return "log-burst = 5\nlog-interval = 3600\n"; }
};

TEST_F(LogLimitTest, TenThousandRefusedSettingsWriteAFewLinesAndOneSum) {
  Child flood = RunFloodAsNobody(WriteRequest(0x16, 0x09), kSettings, "flood.out");
  ASSERT_EQ(flood.Wait(60000), 0);
  EXPECT_NE(flood.Output().find("replies " + std::to_string(kSettings)), std::string::npos) << flood.Output();
  ASSERT_TRUE(WaitForLog("disconnected")) << Log();
  const std::string log = Log();
  EXPECT_EQ(Occurrences(log, "refused a setting (00 03 16)"), static_cast<size_t>(kBurst)) << log;
  EXPECT_NE(log.find("uid 65534, read-only socket): " + std::to_string(kSettings - kBurst) +
                     " more lines about refused requests suppressed"),
            std::string::npos)
      << log;
  EXPECT_LT(log.size(), 8192u);
}

class LogIntervalTest : public ServiceTest {
  std::string ConfigText() const override { return "log-burst = 5\nlog-interval = 1\n"; }
};

TEST_F(LogIntervalTest, WhatWasLeftOutIsSummedUpWhenTheIntervalEndsAndTheNextIntervalLogsAgain) {
  RawClient client(ReadOnlySocket());
  // One write of 20 frames: kavreld reads them at one moment, in one interval.
  Bytes frames;
  for (int i = 0; i < 20; ++i) {
    Bytes packet = WriteRequest(0x17, 0x01);
    packet.push_back(kavrel::Crc8(packet.data(), packet.size()));
    Bytes frame(kavrel::MaxFrameSize(packet.size()));
    frame.resize(kavrel::EncodeFrame(frame.data(), packet.data(), packet.size()));
    frames.insert(frames.end(), frame.begin(), frame.end());
  }
  client.SendBytes(frames);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(client.ReadPacket(kReplyMs));
  ASSERT_TRUE(WaitForLog("15 more lines about refused requests suppressed")) << Log();
  client.SendPacket(WriteRequest(0x17, 0x01));
  ASSERT_TRUE(client.ReadPacket(kReplyMs));
  EXPECT_TRUE(WaitFor([&] { return Occurrences(Log(), "refused a setting (00 03 17)") == 6; }, kReplyMs)) << Log();
}

class AuditTest : public ServiceTest {
  std::string ConfigText() const override { return "log-burst = 3\n"; }
};

TEST_F(AuditTest, EverySettingFromTheControlSocketIsLoggedOnceWithWhoSentItAndTheItem) {
  Child set = RunKavrelctl({"set", "wifi", "1", "1"}, "set.out");
  ASSERT_EQ(set.Wait(60000), 0) << set.Output();
  const std::string who = ", program kavrelctl, changes wifi: 00 03 16 09";
  ASSERT_TRUE(WaitForLog(who)) << Log();
  EXPECT_NE(Log().find("(pid " + std::to_string(set.pid()) + ", uid 0)" + who), std::string::npos) << Log();

  Child battery = RunLibraryClient({"loop", "battery-mdo", "1"}, "battery.out");
  ASSERT_EQ(battery.Wait(60000), 0) << battery.Output();
  EXPECT_TRUE(WaitForLog(", program library_client, changes battery.mdo: 80 06 01")) << Log();

  // A setting no item reads back is named by its bytes; queries are not
  // logged; past the burst the lines are counted.
  RawClient client(ControlSocket());
  const std::string program = ProgramName();
  for (int i = 0; i < 5; ++i) {
    client.SendPacket({0x00, 0x03, 0x09, 0x0C, 0x00, 0x00});  // the controller's clock: 12:00:00
    ASSERT_TRUE(client.ReadPacket(kReplyMs));
    client.SendPacket(ReadRequest(0x16));
    ASSERT_TRUE(client.ReadPacket(kReplyMs));
  }
  client.Close();
  ASSERT_TRUE(WaitForLog("2 more lines about settings suppressed")) << Log();
  const std::string log = Log();
  EXPECT_EQ(Occurrences(log, ", program " + program + ", changes 00 03 09: 00 03 09 0c 00 00"), 3u) << log;
  EXPECT_EQ(Occurrences(log, "changes"), 5u) << log;  // wifi, battery.mdo, three clock settings
}

TEST_F(AuditTest, SettingsRefusedOnTheReadOnlySocketAreNoChanges) {
  RawClient client(ReadOnlySocket());
  client.SendPacket(WriteRequest(0x16, 0x09));
  ASSERT_TRUE(client.ReadPacket(kReplyMs));
  ASSERT_TRUE(WaitForLog("refused a setting (00 03 16)")) << Log();
  EXPECT_EQ(Log().find("changes"), std::string::npos) << Log();
}

}  // namespace
}  // namespace kavreld_test
