// SPDX-License-Identifier: MIT
// The battery module behind the pass-through channel, against the simulator.
#include <climits>
#include <functional>
#include <thread>

#include "sim_fixture.h"

namespace {

using BatteryTest = LinkTest;

// The inner frame of a pass-through request, and the escaped-length field L.
struct PassThrough {
  // Holds the inner frame with its own 0xF1 and 0xF2 markers still on, but with the outer escapes
  // already undone.
  Bytes inner;
  int escapedLength = 0;
};

// Takes a request apart by position: three leading bytes, L with its low byte first, the inner
// frame, then one outer check byte. The version request below gives L = 8 for an inner frame of 6
// bytes.
PassThrough InnerOf(const Bytes& frame) {
  const Bytes packet = PacketOf(frame);
  PassThrough p;
  // A packet this short has no room for the fields, so the caller gets an empty inner frame and
  // length 0, and its comparisons fail without a read past the end.
  if (packet.size() < 7) return p;
  p.escapedLength = packet[3] | (packet[4] << 8);
  p.inner.assign(packet.begin() + 5, packet.end() - 1);
  return p;
}

}  // namespace

// The inner frame is F1 00 02 01 AC F2. Its two markers may not appear bare inside the outer
// frame, so they travel as F0 01 and F0 02. L counts the bytes after that escaping: 6 + 2 = 8.
TEST_F(BatteryTest, PassThroughRequestOnTheWire) {
  int version = -1;
  EXPECT_EQ(ExBat_GetMCUVersion(&version), RESULT_OK);
  EXPECT_EQ(version, 3);
  EXPECT_EQ(TakeRequests(), (std::vector<Bytes>{{0xF1, 0x80, 0x06, 0x01, 0x08, 0x00, 0xF0, 0x01, 0x00, 0x02, 0x01,
                                                 0xAC, 0xF0, 0x02, 0xFC, 0xF2}}));
}

// Rebuilds each inner frame from its plain bytes and compares it with what was sent. The settings
// carry 0x03 as their second byte and the read carries 0x02; both outputs on give the data byte
// 0x03, one bit each.
TEST_F(BatteryTest, InnerRequestsAndTheirEscapedLength) {
  EXPECT_EQ(ExBat_SetDelayTimeControl(5), RESULT_OK);
  EXPECT_EQ(ExBat_SetMDOControl(1, 1), RESULT_OK);
  int v = 0;
  EXPECT_EQ(ExBat_GetSmartBatteryCurrent(&v), RESULT_OK);
  const auto requests = TakeRequests();
  ASSERT_EQ(requests.size(), 3u);
  const Bytes delay = {0x0A, 0x03, 0x0B, 0x05};
  const Bytes expected[] = {delay, {0x00, 0x03, 0x21, 0x03}, {0x0A, 0x02, 0x06}};
  for (size_t i = 0; i < requests.size(); ++i) {
    const PassThrough p = InnerOf(requests[i]);
    Bytes packet = expected[i];
    // The inner check byte covers the packet without its markers, so it has to be added before
    // 0xF1 and 0xF2 go around it.
    packet.push_back(kavrel::Crc8(packet.data(), packet.size()));
    Bytes inner = {0xF1};
    inner.insert(inner.end(), packet.begin(), packet.end());
    inner.push_back(0xF2);
    EXPECT_EQ(p.inner, inner);
    EXPECT_EQ(p.escapedLength, kavrel::EscapedLength(inner.data(), inner.size()));
  }
}

// Each row puts one value into the simulator and reads it back through the library. Words come low
// byte first: 1102 is 0x044E, sent as 4E 04, and is reported times ten as 11020. The same bytes 18
// FC read as 64536 for the unsigned voltage and as -1000 for the signed current.
TEST_F(BatteryTest, DecodingOfEveryRead) {
  const struct {
    const char* setup;
    const char* name;
    std::function<int(int*, int*)> call;
    int first;
    int second;
  } cases[] = {
      {"set bat-mcu-version 12", "MCU", [](int* a, int*) { return ExBat_GetMCUVersion(a); }, 12, 0},
      {"set bat-hw-version 2", "HW", [](int* a, int*) { return ExBat_GetHWVersion(a); }, 2, 0},
      {"set bat-dtp-version 4", "DTP", [](int* a, int*) { return ExBat_GetDTPVersion(a); }, 4, 0},
      {"set bat-bl-version 5", "BL", [](int* a, int*) { return ExBat_GetBLVersion(a); }, 5, 0},
      {"set bat-ignition 1", "ignition", [](int* a, int*) { return ExBat_GetIgnitionStatus(a); }, 1, 0},
      {"set bat-supply-voltage 1102", "supply 4E 04", [](int* a, int*) { return ExBat_GetSupplyVoltage(a); }, 11020, 0},
      {"set bat-power-type 1", "power type", [](int* a, int*) { return ExBat_GetPowerType(a); }, 1, 0},
      {"set bat-power-range 1", "power range", [](int* a, int*) { return ExBat_GetPowerRange(a); }, 1, 0},
      {"set bat-mdo 2", "outputs", [](int* a, int* b) { return ExBat_GetMDOStatus(a, b); }, 0, 1},
      {"set bat-backup-status 3", "backup status", [](int* a, int*) { return ExBat_GetBackupBatteryStatus(a); }, 3, 0},
      {"set bat-voltage 0xFC18", "voltage 18 FC unsigned", [](int* a, int*) { return ExBat_GetSmartBatteryVoltage(a); }, 64536, 0},
      {"set bat-temperature -5", "temperature FB", [](int* a, int*) { return ExBat_GetSmartBatteryTemperature(a); }, -5, 0},
      {"set bat-status 0xC0", "status word", [](int* a, int*) { return ExBat_GetSmartBatteryStatus(a); }, 0xC0, 0},
      {"set bat-capacity 85", "capacity", [](int* a, int*) { return ExBat_GetSmartBatteryCapacity(a); }, 85, 0},
      {"set bat-current -1000", "current 18 FC signed", [](int* a, int*) { return ExBat_GetSmartBatteryCurrent(a); }, -1000, 0},
      {"set bat-power-range 1", "thresholds of a 24 V system", [](int* a, int* b) { return ExBat_GetThresholdSetting(a, b); }, 26000, 24000},
      {"set bat-delay 4", "delay index", [](int* a, int*) { return ExBat_GetDelayTimeStatus(a); }, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sim(c.setup);
    // INT_MIN is a value no row expects, so an output that was left unwritten can be told from a
    // decoded 0.
    int first = INT_MIN, second = INT_MIN;
    EXPECT_EQ(c.call(&first, &second), RESULT_OK);
    EXPECT_EQ(first, c.first);
    // Reads with one output ignore the second pointer and leave INT_MIN there; only rows that
    // filled it are compared.
    if (second != INT_MIN) {
      EXPECT_EQ(second, c.second);
    }
  }
}

// With the ignition off the delay runs down. The first reading must be above zero, and moving the
// simulator's clock by 10 must lower it by exactly 10.
TEST_F(BatteryTest, DelayCountDownTicks) {
  Sim("set bat-ignition 0");
  int before = 0, after = 0;
  ASSERT_EQ(ExBat_GetDelayTimeNow(&before), RESULT_OK);
  Sim("advance 10");
  ASSERT_EQ(ExBat_GetDelayTimeNow(&after), RESULT_OK);
  EXPECT_GT(before, 0);
  EXPECT_EQ(before - after, 10);
}

// Each setting is confirmed through its own query, so a swap of the two outputs would show: 1 and
// 0 are written and must come back in that order.
TEST_F(BatteryTest, SettingsAreReadBack) {
  int a = -1, b = -1;
  EXPECT_EQ(ExBat_SetMDOControl(1, 0), RESULT_OK);
  EXPECT_EQ(ExBat_GetMDOStatus(&a, &b), RESULT_OK);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(ExBat_SetDelayTimeControl(3), RESULT_OK);
  EXPECT_EQ(ExBat_GetDelayTimeStatus(&a), RESULT_OK);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(ExBat_SetFlashUpdate(), RESULT_OK);
  // The next reply carries status 0, which a setting reports as RESULT_FAILED even though the
  // exchange itself completed.
  Sim("fault status 0");
  EXPECT_EQ(ExBat_SetMDOControl(0, 0), RESULT_FAILED);
}

// The simulator stays silent and a second thread plays the device, because the library call blocks
// this thread until a reply comes.
TEST_F(BatteryTest, InnerReplyOfAnotherLengthGivesFailed) {
  Sim("fault silent");
  int version = -3;
  std::thread answer([&] {
    ASSERT_TRUE(TestSimulator().WaitForRequests(1, 2000));
    Bytes inner = {0x00, 0x02, 0x01, 0x03, 0x04};  // two data bytes where one is expected
    // Both check bytes are computed correctly, which leaves the extra data byte as the reason for
    // the refusal.
    inner.push_back(kavrel::Crc8(inner.data(), inner.size()));
    Bytes packet = {0x80, 0x06, 0x01, 0x00, 0xF1};
    packet.insert(packet.end(), inner.begin(), inner.end());
    packet.push_back(0xF2);
    packet.push_back(kavrel::Crc8(packet.data(), packet.size()));
    // The buffer starts at the worst-case size, as escaping can lengthen the packet, and is then
    // cut to the length EncodeFrame returns.
    Bytes frame(kavrel::MaxFrameSize(packet.size()));
    frame.resize(kavrel::EncodeFrame(frame.data(), packet.data(), packet.size()));
    TestSimulator().Send(frame);
  });
  EXPECT_EQ(ExBat_GetMCUVersion(&version), RESULT_FAILED);
  answer.join();
  // A failed read leaves the caller's variable as it was.
  EXPECT_EQ(version, -3);
}

// Null and range checks come before any traffic, which the request count of 0 confirms.
TEST_F(BatteryTest, ChecksBeforeSending) {
  int a = 0;
  EXPECT_EQ(ExBat_GetMDOStatus(&a, nullptr), RESULT_NULL_ARGUMENT);
  EXPECT_EQ(ExBat_GetThresholdSetting(nullptr, &a), RESULT_NULL_ARGUMENT);
  EXPECT_EQ(ExBat_SetDelayTimeControl(6), RESULT_OUT_OF_RANGE);
  EXPECT_EQ(ExBat_SetDelayTimeControl(-1), RESULT_OUT_OF_RANGE);
  EXPECT_EQ(ExBat_SetMDOControl(0, 2), RESULT_OUT_OF_RANGE);
  EXPECT_EQ(TestSimulator().RequestCount(), 0u);
  // Without a link the connection check wins: a null pointer and the out-of-range 9 both give
  // RESULT_NOT_CONNECTED.
  Disconnect();
  EXPECT_EQ(ExBat_GetMCUVersion(nullptr), RESULT_NOT_CONNECTED);
  EXPECT_EQ(ExBat_SetDelayTimeControl(9), RESULT_NOT_CONNECTED);
}

// Until the receiver has seen the hang-up the write fails; from then on the
// link is lost. Either way the command fails at once, never after the wait.
TEST_F(BatteryTest, VanishedDeviceFailsAtOnce) {
  TestSimulator().Hangup();
  int v = 0;
  // Starting with the write error lets the loop run at least once; it ends on any other result or
  // at the deadline.
  int result = RESULT_WRITE_FAILED;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (result == RESULT_WRITE_FAILED && std::chrono::steady_clock::now() < giveUp) {
    EXPECT_LT(ElapsedMs([&] { result = ExBat_GetMCUVersion(&v); }), 1000);
  }
  EXPECT_EQ(result, RESULT_NOT_CONNECTED);
}

TEST_F(BatteryTest, EventDuringAnExchangeDoesNotCompleteIt) {
  // A lambda passed as a plain function pointer cannot capture, so the value is static. It is
  // atomic because the callback may run on another thread; -1 means no event yet.
  static std::atomic<int> event{-1};
  ExBat_RegisterBatteryCallBackFunction([](int v) { event = v; });
  Sim("set bat-capacity 77");
  // Holding the reply back opens a gap in which the notifier can send its event while the capacity
  // request is still pending.
  Sim("fault delay 300");
  int capacity = 0;
  std::thread notifier([&] {
    ASSERT_TRUE(TestSimulator().WaitForRequests(1, 2000));
    Sim("notify battery 4");
  });
  EXPECT_EQ(ExBat_GetSmartBatteryCapacity(&capacity), RESULT_OK);
  notifier.join();
  EXPECT_EQ(capacity, 77);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The event may reach the callback after the read has returned, so it is awaited with a limit.
  while (event.load() < 0 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(event.load(), 4);
  ExBat_RegisterBatteryCallBackFunction(nullptr);
}
