// SPDX-License-Identifier: MIT
// Every main-board and PoE export against the simulator: the bytes each
// setting sends, how each query decodes what comes back, the range checks, and
// a round trip per export.
#include <climits>
#include <functional>

#include "sim_fixture.h"

namespace {

using Ints = std::vector<int>;
using CommandsTest = LinkTest;

// One call and the bytes it should send. The packing test compares them with the data part alone,
// the wire test with the whole frame.
struct Sent {
  const char* name;
  std::function<int()> call;
  Bytes data;
};

}  // namespace

// Each row pins where an argument lands in the data. The five WWAN switches go to bits 1, 0, 3, 5
// and 7, so all on is 0x02 + 0x01 + 0x08 + 0x20 + 0x80 = 0xAB. WiFi uses bits 0 and 3, while USB,
// LED and GPO fill bits 0 to 3 in argument order. The SIM card byte is inverted: argument 1 sends
// 0x00 and 0 sends 0x01. Times are plain binary, so 23 is 0x17 and 59 is 0x3B.
TEST_F(CommandsTest, SettingsPackTheirArgumentsIntoTheDataBytes) {
  const Sent cases[] = {
      {"WWAN all", [] { return SetWWANControl(1, 1, 1, 1, 1); }, {0xAB}},
      {"WWAN 1 3 5", [] { return SetWWANControl(1, 0, 1, 0, 1); }, {0x8A}},
      {"WWAN 1", [] { return SetWWANControl(1, 0, 0, 0, 0); }, {0x02}},
      {"WWAN wake-up", [] { return SetWWANControl(0, 1, 0, 0, 0); }, {0x01}},
      {"WWAN 2", [] { return SetWWANControl(0, 0, 1, 0, 0); }, {0x08}},
      {"WWAN 3", [] { return SetWWANControl(0, 0, 0, 1, 0); }, {0x20}},
      {"WWAN 4", [] { return SetWWANControl(0, 0, 0, 0, 1); }, {0x80}},
      {"WiFi", [] { return SetWiFiControl(1, 1); }, {0x09}},
      {"WiFi power only", [] { return SetWiFiControl(0, 1); }, {0x08}},
      {"BT", [] { return SetBTControl(1); }, {0x01}},
      {"GPS", [] { return SetGPSControl(0); }, {0x00}},
      {"USB 4", [] { return SetUSBControl(0, 0, 0, 1); }, {0x08}},
      {"USB 1 3", [] { return SetUSBControl(1, 0, 1, 0); }, {0x05}},
      {"SIM card 2", [] { return SetSIMCardSelect(2, 1); }, {0x02, 0x00}},
      {"SIM card 1", [] { return SetSIMCardSelect(2, 0); }, {0x02, 0x01}},
      {"LED 1 4", [] { return SetProgramLEDControl(1, 0, 0, 1); }, {0x09}},
      {"LED 2 3", [] { return SetProgramLEDControl(0, 1, 1, 0); }, {0x06}},
      {"Wake on LAN", [] { return SetWakeOnLanControl(1); }, {0x01}},
      {"12 V", [] { return SetExternal12VControl(1); }, {0x01}},
      {"PCIe CN3", [] { return SetPCIE_SATA_Mode(1, 0); }, {0x01}},
      {"PCIe CN4", [] { return SetPCIE_SATA_Mode(0, 1); }, {0x02}},
      {"delay 2 on 5 off", [] { return SetDelayTimeOption(2, 1, 5, 0); }, {0x6A}},
      {"delay all", [] { return SetDelayTimeOption(7, 1, 7, 1); }, {0xFF}},
      {"delay none", [] { return SetDelayTimeOption(0, 0, 0, 0); }, {0x00}},
      {"delay on enable", [] { return SetDelayTimeOption(0, 0, 0, 1); }, {0x80}},
      {"startup/shutdown", [] { return SetStartupShutdownOption(3); }, {0x03}},
      {"alarm", [] { return SetAlarmTimer(23, 59, 59); }, {0x17, 0x3B, 0x3B}},
      {"RTC", [] { return SetRTCTimer(23, 59, 59); }, {0x17, 0x3B, 0x3B}},
      {"RTC wake-up", [] { return SetRTCControl(1); }, {0x01}},
      {"load default", [] { return SetLoadDefault(); }, {}},
      {"flash", [] { return SetFlashUpdate(); }, {0x01}},
      {"GPO 1 3", [] { return SetMDOControl(1, 0, 1, 0); }, {0x05}},
      {"watchdog on", [] { return SetWatchdogControl(1); }, {0x80}},
      {"watchdog off", [] { return SetWatchdogControl(0); }, {0x00}},
      {"watchdog 3 s", [] { return SetWatchdogTimer(3); }, {0x03}},
      {"watchdog 255 s", [] { return SetWatchdogTimer(255); }, {0xFF}},
      {"PoE port 1 on", [] { return SetPortPowerControl(1, 1); }, {0x01, 0x01}},
      {"PoE port 4 off", [] { return SetPortPowerControl(4, 0); }, {0x04, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), RESULT_OK);
    // Taking the requests after every call empties the list, so each row sees its own frame and an
    // extra one fails the size check. That check must stop the test before requests[0] is used.
    const auto requests = TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(DataOf(requests[0]), c.data);
  }
}

// Checks what the packing test leaves out: the markers, the leading address and command bytes, and
// the check byte. Main-board frames begin with 0x00 after the marker and PoE frames with 0x0B;
// settings follow with 0x03 and the query with 0x02.
TEST_F(CommandsTest, FramesOnTheWire) {
  const Sent cases[] = {
      {"load default", [] { return SetLoadDefault(); }, {0xF1, 0x00, 0x03, 0x08, 0x44, 0xF2}},
      {"flash", [] { return SetFlashUpdate(); }, {0xF1, 0x00, 0x03, 0x20, 0x01, 0x48, 0xF2}},
      {"PoE port", [] { return SetPortPowerControl(1, 1); }, {0xF1, 0x0B, 0x03, 0x08, 0x01, 0x01, 0x4C, 0xF2}},
      {"PSE firmware", [] { int v; return GetPSEFWVersion(&v); }, {0xF1, 0x0B, 0x02, 0x04, 0x8A, 0xF2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), RESULT_OK);
    // Comparing the whole list also proves that the call sent one frame and no more.
    EXPECT_EQ(TakeRequests(), std::vector<Bytes>{c.data});
  }
}

// The buffers are longer than the replies and filled with 0xEE, so a write past the promised bytes
// would show: four for the link status, one for the PoE status.
TEST_F(CommandsTest, PoEByteQueriesWriteExactlyTheirBytes) {
  unsigned char link[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(GetAllPortLinkStatus(link), RESULT_OK);
  EXPECT_EQ(Bytes(link, link + 6), (Bytes{36, 68, 6, 6, 0xEE, 0xEE}));

  // The next reply comes one byte short. The query must fail, and the four bytes from the earlier
  // success must stay in place, so nothing is copied before the length is checked.
  Sim("fault length -1");
  EXPECT_EQ(GetAllPortLinkStatus(link), RESULT_FAILED);
  EXPECT_EQ(Bytes(link, link + 4), (Bytes{36, 68, 6, 6}));

  Sim("set poe-power 5");
  unsigned char status[2] = {0xEE, 0xEE};
  EXPECT_EQ(GetPOEStatus(status), RESULT_OK);
  EXPECT_EQ(status[0], 0x05);
  EXPECT_EQ(status[1], 0xEE);

  // With ports 1 and 2 unplugged, the 200 of port 3 is the whole load, so the total and the single
  // port must report the same number.
  Sim("poe plug 3 4 200");
  Sim("poe unplug 1");
  Sim("poe unplug 2");
  int total = -1, port = -1;
  EXPECT_EQ(GetTotalConsumption(&total), RESULT_OK);
  EXPECT_EQ(total, 200);
  EXPECT_EQ(GetPortPowerConsumption(3, &port), RESULT_OK);
  EXPECT_EQ(port, 200);
}

// Rows sit just outside the accepted ranges: hours end at 23, watchdog times run from 3 to 255,
// G-sensor reads take 1 to 127 bytes from registers up to 57, and writes start at register 1 with
// at most 64 bytes. Where a bad number and a null pointer meet in one call, the range error is the
// one reported.
TEST_F(CommandsTest, ArgumentsOutsideTheirRangesSendNothing) {
  int v = 0;
  // As large as the longest length tried on a read, so the buffer itself is never the reason for a
  // refusal.
  unsigned char buf[128] = {};
  const struct {
    const char* name;
    std::function<int()> call;
    // The extreme values guard against narrowing before the check: the low byte of INT_MIN is 0,
    // which would pass as a valid hour, and 256 would become 0 in one byte.
    int result;
  } cases[] = {
      {"delay off code 8", [] { return SetDelayTimeOption(8, 0, 0, 0); }, RESULT_OUT_OF_RANGE},
      {"delay off enable 2", [] { return SetDelayTimeOption(0, 2, 0, 0); }, RESULT_OUT_OF_RANGE},
      {"delay on code -1", [] { return SetDelayTimeOption(0, 0, -1, 0); }, RESULT_OUT_OF_RANGE},
      {"delay on enable 2", [] { return SetDelayTimeOption(0, 0, 0, 2); }, RESULT_OUT_OF_RANGE},
      {"alarm hour 24", [] { return SetAlarmTimer(24, 0, 0); }, RESULT_OUT_OF_RANGE},
      {"alarm minute 60", [] { return SetAlarmTimer(0, 60, 0); }, RESULT_OUT_OF_RANGE},
      {"alarm second 60", [] { return SetAlarmTimer(0, 0, 60); }, RESULT_OUT_OF_RANGE},
      {"RTC hour INT_MIN", [] { return SetRTCTimer(INT_MIN, 0, 0); }, RESULT_OUT_OF_RANGE},
      {"RTC second INT_MAX", [] { return SetRTCTimer(0, 0, INT_MAX); }, RESULT_OUT_OF_RANGE},
      {"startup/shutdown 4", [] { return SetStartupShutdownOption(4); }, RESULT_OUT_OF_RANGE},
      {"RTC control 2", [] { return SetRTCControl(2); }, RESULT_OUT_OF_RANGE},
      {"WWAN 5th 2", [] { return SetWWANControl(0, 0, 0, 0, 2); }, RESULT_OUT_OF_RANGE},
      {"WiFi -1", [] { return SetWiFiControl(-1, 1); }, RESULT_OUT_OF_RANGE},
      {"BT 2", [] { return SetBTControl(2); }, RESULT_OUT_OF_RANGE},
      {"GPS -1", [] { return SetGPSControl(-1); }, RESULT_OUT_OF_RANGE},
      {"USB INT_MAX", [] { return SetUSBControl(0, 0, INT_MAX, 0); }, RESULT_OUT_OF_RANGE},
      {"SIM module 4", [] { return SetSIMCardSelect(4, 0); }, RESULT_OUT_OF_RANGE},
      {"SIM card 2", [] { return SetSIMCardSelect(0, 2); }, RESULT_OUT_OF_RANGE},
      {"SIM query module 4 before null", [] { return GetSIMCardStatus(4, nullptr); }, RESULT_OUT_OF_RANGE},
      {"SIM query null", [] { return GetSIMCardStatus(0, nullptr); }, RESULT_NULL_ARGUMENT},
      {"LED 2", [] { return SetProgramLEDControl(2, 0, 0, 0); }, RESULT_OUT_OF_RANGE},
      {"Wake on LAN 2", [] { return SetWakeOnLanControl(2); }, RESULT_OUT_OF_RANGE},
      {"12 V -1", [] { return SetExternal12VControl(-1); }, RESULT_OUT_OF_RANGE},
      {"PCIe 2", [] { return SetPCIE_SATA_Mode(0, 2); }, RESULT_OUT_OF_RANGE},
      {"GPO 2", [] { return SetMDOControl(0, 0, 0, 2); }, RESULT_OUT_OF_RANGE},
      {"watchdog 2", [] { return SetWatchdogControl(2); }, RESULT_OUT_OF_RANGE},
      {"watchdog time 2", [] { return SetWatchdogTimer(2); }, RESULT_OUT_OF_RANGE},
      {"watchdog time 256", [] { return SetWatchdogTimer(256); }, RESULT_OUT_OF_RANGE},
      {"WWAN null last", [&] { return GetWWANStatus(&v, &v, &v, &v, nullptr); }, RESULT_NULL_ARGUMENT},
      {"watchdog null", [&] { return GetWatchdogConfig(nullptr, &v); }, RESULT_NULL_ARGUMENT},
      {"delay null", [&] { return GetDelayTimeOption(&v, &v, &v, nullptr); }, RESULT_NULL_ARGUMENT},
      {"G-sensor read register 58", [&] { return GetGsensorData(58, buf, 1); }, RESULT_OUT_OF_RANGE},
      {"G-sensor read register 58 and null", [] { return GetGsensorData(58, nullptr, 1); }, RESULT_OUT_OF_RANGE},
      {"G-sensor read null", [] { return GetGsensorData(0, nullptr, 1); }, RESULT_NULL_ARGUMENT},
      {"G-sensor read length 0", [&] { return GetGsensorData(0, buf, 0); }, RESULT_OUT_OF_RANGE},
      {"G-sensor read length 128", [&] { return GetGsensorData(0, buf, 128); }, RESULT_OUT_OF_RANGE},
      {"G-sensor write register 0", [&] { return SetGsensorData(0, buf, 1); }, RESULT_OUT_OF_RANGE},
      {"G-sensor write null", [] { return SetGsensorData(1, nullptr, 1); }, RESULT_NULL_ARGUMENT},
      {"G-sensor write length 65", [&] { return SetGsensorData(1, buf, 65); }, RESULT_OUT_OF_RANGE},
      {"PoE port 0 before null", [] { return GetPortPowerConsumption(0, nullptr); }, RESULT_OUT_OF_RANGE},
      {"PoE port 5", [&] { return GetPortPowerConsumption(5, &v); }, RESULT_OUT_OF_RANGE},
      {"PoE consumption null", [] { return GetPortPowerConsumption(1, nullptr); }, RESULT_NULL_ARGUMENT},
      {"PoE switch port 0", [] { return SetPortPowerControl(0, 1); }, RESULT_OUT_OF_RANGE},
      {"PoE switch power 2", [] { return SetPortPowerControl(1, 2); }, RESULT_OUT_OF_RANGE},
      {"PoE status null", [] { return GetPOEStatus(nullptr); }, RESULT_NULL_ARGUMENT},
      {"PoE link null", [] { return GetAllPortLinkStatus(nullptr); }, RESULT_NULL_ARGUMENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), c.result);
  }
  // Counted once after all rows, so a single request from any of them fails the test.
  EXPECT_EQ(TestSimulator().RequestCount(), 0u);
}

// A reply to a read holds one leading byte and then the register bytes. The steps below check how
// many of them reach the caller when the reply is shorter or longer than asked, then what a write
// sends.
TEST_F(CommandsTest, GsensorBlocksFollowTheirReplyRules) {
  unsigned char buf[128];
  // Refilled before the reads so that 0xEE marks every byte the library did not write in that
  // step.
  auto fill = [&] { std::fill(std::begin(buf), std::end(buf), 0xEE); };

  fill();
  EXPECT_EQ(GetGsensorData(0, buf, 1), RESULT_OK);  // register 0, the device id
  EXPECT_EQ(buf[0], 0xA7);
  EXPECT_EQ(buf[1], 0xEE);
  // A read request carries the first register and the number of bytes wanted.
  EXPECT_EQ(DataOf(TakeRequests().at(0)), (Bytes{0x00, 0x01}));

  fill();
  // Registers 29 to 57 are 29 bytes, so buf[28] is the last one written and buf[29] keeps its
  // filler. The length asked for goes out unclipped by the library; a short answer is not an error
  // here.
  EXPECT_EQ(GetGsensorData(29, buf, 127), RESULT_OK);  // clipped by the register file: 29 bytes come
  // Register 44 sits at its distance from the first register read, index 15.
  EXPECT_EQ(buf[44 - 29], 0x0A);
  EXPECT_EQ(buf[29], 0xEE);

  unsigned char exact[6];
  // An undisturbed read gives the reference for the two faulty ones that follow.
  EXPECT_EQ(GetGsensorData(44, exact, 6), RESULT_OK);
  Sim("fault length -1");  // one register byte short: still OK, the last byte untouched
  fill();
  EXPECT_EQ(GetGsensorData(44, buf, 6), RESULT_OK);
  EXPECT_EQ(Bytes(buf, buf + 5), Bytes(exact, exact + 5));
  EXPECT_EQ(buf[5], 0xEE);

  Sim("fault length +1");  // one byte more than asked: cut to the length
  fill();
  EXPECT_EQ(GetGsensorData(44, buf, 6), RESULT_OK);
  EXPECT_EQ(Bytes(buf, buf + 6), Bytes(exact, exact + 6));
  EXPECT_EQ(buf[6], 0xEE);

  fill();
  // For a length of 1 the shortened reply has no register byte left, which is the point where a
  // short block turns from accepted to failed.
  Sim("fault length -1");  // only the leading byte: failed, nothing written
  EXPECT_EQ(GetGsensorData(0, buf, 1), RESULT_FAILED);
  EXPECT_EQ(buf[0], 0xEE);

  unsigned char block[64];
  // The pattern runs F0, F1, F2, F3 and so includes both frame markers; the block must still
  // arrive unchanged and at its full length.
  for (int i = 0; i < 64; ++i) block[i] = static_cast<unsigned char>(0xF0 + i % 4);  // every byte escaped
  // Drops the requests of the earlier reads, so that the first one taken below is the write.
  TakeRequests();
  // Length 64 from register 1 passes the library's own checks, so the request does go out and the
  // refusal comes from the device.
  EXPECT_EQ(SetGsensorData(1, block, 64), RESULT_FAILED);  // reserved registers refuse
  const Bytes data = DataOf(TakeRequests().at(0));
  // Register and count take two bytes ahead of the 64 of the block; the size is asserted first
  // because the lines below index into it.
  ASSERT_EQ(data.size(), 66u);
  EXPECT_EQ(data[0], 1);
  EXPECT_EQ(data[1], 64);
  EXPECT_EQ(Bytes(data.begin() + 2, data.end()), Bytes(block, block + 64));

  // Register 44 held 0x0A before, so reading 0x1B back shows that the write took effect. It also
  // shows that the length fault above applied to one reply only.
  unsigned char value = 0x1B;
  EXPECT_EQ(SetGsensorData(44, &value, 1), RESULT_OK);
  EXPECT_EQ(GetGsensorData(44, buf, 1), RESULT_OK);
  EXPECT_EQ(buf[0], 0x1B);
}

TEST_F(CommandsTest, RTCTimerSetsTheControllersClock) {
  EXPECT_EQ(SetRTCTimer(12, 34, 56), RESULT_OK);
  // The last digit is left out because the clock keeps running: any time from 12:34:50 to 12:34:59
  // matches, which allows three seconds to pass after 56.
  EXPECT_EQ(Sim("get rtc").substr(0, 7), "12:34:5");
}

// The first call succeeds, which shows that the later failure comes from the status in the reply
// and not from the arguments.
TEST_F(CommandsTest, RefusedSettingReturnsZero) {
  EXPECT_EQ(SetSIMCardSelect(0, 1), RESULT_OK);
  Sim("fault status 0");
  EXPECT_EQ(SetSIMCardSelect(0, 0), RESULT_FAILED);
  // A setting's reply must have its exact length: one byte too many fails, unlike a G-sensor read,
  // which cuts the surplus off.
  Sim("fault length +1");
  EXPECT_EQ(SetGPSControl(1), RESULT_FAILED);
}
