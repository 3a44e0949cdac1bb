// Every main-board and PoE export against the simulator: the bytes each
// setting sends, how each query decodes what comes back, the range checks, and
// a round trip per export.
#include <climits>
#include <functional>

#include "sim_fixture.h"

namespace {

using Ints = std::vector<int>;
using CommandsTest = SimTest;

struct Sent {
  const char* name;
  std::function<int()> call;
  Bytes data;
};

struct Decoded {
  const char* setup;  // simulator control line putting the raw byte(s) in place
  const char* name;
  std::function<int(Ints&)> call;
  Ints values;
};

int Ints5(Ints& v, int (*f)(int*, int*, int*, int*, int*)) {
  v.assign(5, -1);
  return f(&v[0], &v[1], &v[2], &v[3], &v[4]);
}
int Ints4(Ints& v, int (*f)(int*, int*, int*, int*)) {
  v.assign(4, -1);
  return f(&v[0], &v[1], &v[2], &v[3]);
}
int Ints3(Ints& v, int (*f)(int*, int*, int*)) {
  v.assign(3, -1);
  return f(&v[0], &v[1], &v[2]);
}
int Ints2(Ints& v, int (*f)(int*, int*)) {
  v.assign(2, -1);
  return f(&v[0], &v[1]);
}
int Ints1(Ints& v, int (*f)(int*)) {
  v.assign(1, -1);
  return f(&v[0]);
}

}  // namespace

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
    const auto requests = TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(DataOf(requests[0]), c.data);
  }
}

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
    EXPECT_EQ(TakeRequests(), std::vector<Bytes>{c.data});
  }
}

TEST_F(CommandsTest, QueriesDecodeTheReplyBytes) {
  const Decoded cases[] = {
      {"set wwan 0x54", "WWAN bits 2 4 6 only", [](Ints& v) { return Ints5(v, GetWWANStatus); }, {0, 0, 0, 0, 0}},
      {"set wwan 0xAB", "WWAN all", [](Ints& v) { return Ints5(v, GetWWANStatus); }, {1, 1, 1, 1, 1}},
      {"set wwan 0x02", "WWAN 1 from bit 1", [](Ints& v) { return Ints5(v, GetWWANStatus); }, {1, 0, 0, 0, 0}},
      {"set wwan 0x01", "WWAN wake-up from bit 0", [](Ints& v) { return Ints5(v, GetWWANStatus); }, {0, 1, 0, 0, 0}},
      {"set wwan 0x08", "WWAN 2 from bit 3", [](Ints& v) { return Ints5(v, GetWWANStatus); }, {0, 0, 1, 0, 0}},
      {"set wwan 0x20", "WWAN 3 from bit 5", [](Ints& v) { return Ints5(v, GetWWANStatus); }, {0, 0, 0, 1, 0}},
      {"set wwan 0x80", "WWAN 4 from bit 7", [](Ints& v) { return Ints5(v, GetWWANStatus); }, {0, 0, 0, 0, 1}},
      {"set wifi 0x01", "WiFi enable", [](Ints& v) { return Ints2(v, GetWiFiStatus); }, {1, 0}},
      {"set wifi 0x08", "WiFi power", [](Ints& v) { return Ints2(v, GetWiFiStatus); }, {0, 1}},
      {"set bt 0xFE", "BT bit 0 only", [](Ints& v) { return Ints1(v, GetBTStatus); }, {0}},
      {"set gps 7", "GPS whole byte", [](Ints& v) { return Ints1(v, GetGPSStatus); }, {7}},
      {"set usb 0x0A", "USB", [](Ints& v) { return Ints4(v, GetUSBStatus); }, {0, 1, 0, 1}},
      {"set led 0x05", "LEDs", [](Ints& v) { return Ints4(v, GetProgramLEDStatus); }, {1, 0, 1, 0}},
      {"set wake-on-lan 2", "Wake on LAN whole byte", [](Ints& v) { return Ints1(v, GetWakeOnLanStatus); }, {2}},
      {"set ext12v 1", "12 V", [](Ints& v) { return Ints1(v, GetExternal12VStatus); }, {1}},
      {"set pcie-mode 0x02", "slot modes", [](Ints& v) { return Ints2(v, GetPCIE_SATA_Mode); }, {0, 1}},
      {"set sim1 0x01", "SIM bit set is card 1", [](Ints& v) { v.assign(1, -1); return GetSIMCardStatus(1, &v[0]); }, {0}},
      {"set sim1 0x00", "SIM bit clear is card 2", [](Ints& v) { v.assign(1, -1); return GetSIMCardStatus(1, &v[0]); }, {1}},
      {"set sim1 0xFE", "SIM only bit 0 counts", [](Ints& v) { v.assign(1, -1); return GetSIMCardStatus(1, &v[0]); }, {1}},
      {"set delay-time 0x6A", "delay codes", [](Ints& v) { return Ints4(v, GetDelayTimeOption); }, {2, 5, 1, 0}},
      {"set delay-time 0xFF", "delay all", [](Ints& v) { return Ints4(v, GetDelayTimeOption); }, {7, 7, 1, 1}},
      {"set startup-shutdown 4", "out-of-table option passed on", [](Ints& v) { return Ints1(v, GetStartupShutdownOption); }, {4}},
      {"set alarm 23:59:58", "alarm", [](Ints& v) { return Ints3(v, GetAlarmTimer); }, {23, 59, 58}},
      {"set rtc-wakeup 1", "RTC wake-up", [](Ints& v) { return Ints1(v, GetRTCStatus); }, {1}},
      {"set mdo 0x0C", "GPO", [](Ints& v) { return Ints4(v, GetMDOStatus); }, {0, 0, 1, 1}},
      {"set mdi 0xF0", "GPI high nibble ignored", [](Ints& v) { return Ints4(v, GetMDIStatus); }, {0, 0, 0, 0}},
      {"set mdi 0x09", "GPI", [](Ints& v) { return Ints4(v, GetMDIStatus); }, {1, 0, 0, 1}},
      {"set watchdog 0x80", "watchdog flag bit 7", [](Ints& v) { return Ints2(v, GetWatchdogConfig); }, {1, 60}},
      {"set watchdog 0x7F", "watchdog other bits", [](Ints& v) { return Ints2(v, GetWatchdogConfig); }, {0, 60}},
      {"set supply-voltage 120", "12.0 V", [](Ints& v) { return Ints1(v, GetSupplyVoltage); }, {12000}},
      {"set supply-voltage 300", "30.0 V", [](Ints& v) { return Ints1(v, GetSupplyVoltage); }, {30000}},
      {"set supply-voltage 65535", "largest", [](Ints& v) { return Ints1(v, GetSupplyVoltage); }, {6553500}},
      {"set input-frequency 0x1234", "frequency low byte first", [](Ints& v) { return Ints1(v, GetInputFrequency); }, {0x1234}},
      {"set ignition 2", "ignition passed on", [](Ints& v) { return Ints1(v, GetIgnitionStatus); }, {2}},
      {"set mcu-version 200", "MCU version unsigned", [](Ints& v) { return Ints1(v, GetMCUVersion); }, {200}},
      {"set hw-version 1", "HW version", [](Ints& v) { return Ints1(v, GetHWVersion); }, {1}},
      {"set dtp-version 9", "DTP version", [](Ints& v) { return Ints1(v, GetDTPVersion); }, {9}},
      {"set bl-version 8", "BL version", [](Ints& v) { return Ints1(v, GetBLVersion); }, {8}},
      {"set power-type 3", "power type", [](Ints& v) { return Ints1(v, GetPowerType); }, {3}},
      {"set poe-temperature -10", "PSE temperature sign-extended", [](Ints& v) { return Ints1(v, GetPSETemperature); }, {-10}},
      {"set poe-temperature 40", "PSE temperature", [](Ints& v) { return Ints1(v, GetPSETemperature); }, {40}},
      {"set poe-version 250", "PSE firmware unsigned", [](Ints& v) { return Ints1(v, GetPSEFWVersion); }, {250}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sim(c.setup);
    Ints values;
    EXPECT_EQ(c.call(values), RESULT_OK);
    EXPECT_EQ(values, c.values);
  }
}

TEST_F(CommandsTest, PoEByteQueriesWriteExactlyTheirBytes) {
  unsigned char link[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(GetAllPortLinkStatus(link), RESULT_OK);
  EXPECT_EQ(Bytes(link, link + 6), (Bytes{36, 68, 6, 6, 0xEE, 0xEE}));

  Sim("fault length -1");
  EXPECT_EQ(GetAllPortLinkStatus(link), RESULT_FAILED);
  EXPECT_EQ(Bytes(link, link + 4), (Bytes{36, 68, 6, 6}));

  Sim("set poe-power 5");
  unsigned char status[2] = {0xEE, 0xEE};
  EXPECT_EQ(GetPOEStatus(status), RESULT_OK);
  EXPECT_EQ(status[0], 0x05);
  EXPECT_EQ(status[1], 0xEE);

  Sim("poe plug 3 4 200");
  Sim("poe unplug 1");
  Sim("poe unplug 2");
  int total = -1, port = -1;
  EXPECT_EQ(GetTotalConsumption(&total), RESULT_OK);
  EXPECT_EQ(total, 200);
  EXPECT_EQ(GetPortPowerConsumption(3, &port), RESULT_OK);
  EXPECT_EQ(port, 200);
}

TEST_F(CommandsTest, ArgumentsOutsideTheirRangesSendNothing) {
  int v = 0;
  unsigned char buf[128] = {};
  const struct {
    const char* name;
    std::function<int()> call;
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
  EXPECT_EQ(sim_.RequestCount(), 0u);
}

TEST_F(CommandsTest, GsensorBlocksFollowTheirReplyRules) {
  unsigned char buf[128];
  auto fill = [&] { std::fill(std::begin(buf), std::end(buf), 0xEE); };

  fill();
  EXPECT_EQ(GetGsensorData(0, buf, 1), RESULT_OK);  // register 0, the device id
  EXPECT_EQ(buf[0], 0xA7);
  EXPECT_EQ(buf[1], 0xEE);
  EXPECT_EQ(DataOf(TakeRequests().at(0)), (Bytes{0x00, 0x01}));

  fill();
  EXPECT_EQ(GetGsensorData(29, buf, 127), RESULT_OK);  // clipped by the register file: 29 bytes come
  EXPECT_EQ(buf[44 - 29], 0x0A);
  EXPECT_EQ(buf[29], 0xEE);

  unsigned char exact[6];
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
  Sim("fault length -1");  // only the leading byte: failed, nothing written
  EXPECT_EQ(GetGsensorData(0, buf, 1), RESULT_FAILED);
  EXPECT_EQ(buf[0], 0xEE);

  unsigned char block[64];
  for (int i = 0; i < 64; ++i) block[i] = static_cast<unsigned char>(0xF0 + i % 4);  // every byte escaped
  TakeRequests();
  EXPECT_EQ(SetGsensorData(1, block, 64), RESULT_FAILED);  // reserved registers refuse
  const Bytes data = DataOf(TakeRequests().at(0));
  ASSERT_EQ(data.size(), 66u);
  EXPECT_EQ(data[0], 1);
  EXPECT_EQ(data[1], 64);
  EXPECT_EQ(Bytes(data.begin() + 2, data.end()), Bytes(block, block + 64));

  unsigned char value = 0x1B;
  EXPECT_EQ(SetGsensorData(44, &value, 1), RESULT_OK);
  EXPECT_EQ(GetGsensorData(44, buf, 1), RESULT_OK);
  EXPECT_EQ(buf[0], 0x1B);
}

TEST_F(CommandsTest, EachSettingIsReadBackByItsQuery) {
  const struct {
    const char* name;
    std::function<int()> set;
    std::function<int(Ints&)> get;
    Ints values;
  } cases[] = {
      {"WWAN", [] { return SetWWANControl(0, 1, 0, 1, 0); }, [](Ints& v) { return Ints5(v, GetWWANStatus); }, {0, 1, 0, 1, 0}},
      {"WiFi", [] { return SetWiFiControl(0, 1); }, [](Ints& v) { return Ints2(v, GetWiFiStatus); }, {0, 1}},
      {"BT", [] { return SetBTControl(0); }, [](Ints& v) { return Ints1(v, GetBTStatus); }, {0}},
      {"GPS", [] { return SetGPSControl(0); }, [](Ints& v) { return Ints1(v, GetGPSStatus); }, {0}},
      {"USB", [] { return SetUSBControl(1, 0, 1, 0); }, [](Ints& v) { return Ints4(v, GetUSBStatus); }, {1, 0, 1, 0}},
      {"SIM", [] { return SetSIMCardSelect(3, 1); }, [](Ints& v) { v.assign(1, -1); return GetSIMCardStatus(3, &v[0]); }, {1}},
      {"other SIM kept", [] { return RESULT_OK; }, [](Ints& v) { v.assign(1, -1); return GetSIMCardStatus(2, &v[0]); }, {0}},
      {"LED", [] { return SetProgramLEDControl(1, 1, 0, 1); }, [](Ints& v) { return Ints4(v, GetProgramLEDStatus); }, {1, 1, 0, 1}},
      {"Wake on LAN", [] { return SetWakeOnLanControl(1); }, [](Ints& v) { return Ints1(v, GetWakeOnLanStatus); }, {1}},
      {"12 V", [] { return SetExternal12VControl(1); }, [](Ints& v) { return Ints1(v, GetExternal12VStatus); }, {1}},
      {"slot modes", [] { return SetPCIE_SATA_Mode(0, 1); }, [](Ints& v) { return Ints2(v, GetPCIE_SATA_Mode); }, {0, 1}},
      {"GPO", [] { return SetMDOControl(1, 1, 0, 0); }, [](Ints& v) { return Ints4(v, GetMDOStatus); }, {1, 1, 0, 0}},
      {"watchdog", [] { return SetWatchdogControl(1) == RESULT_OK ? SetWatchdogTimer(30) : 0; },
       [](Ints& v) { return Ints2(v, GetWatchdogConfig); }, {1, 30}},
      {"delay", [] { return SetDelayTimeOption(2, 1, 5, 0); }, [](Ints& v) { return Ints4(v, GetDelayTimeOption); }, {2, 5, 1, 0}},
      {"startup/shutdown", [] { return SetStartupShutdownOption(2); }, [](Ints& v) { return Ints1(v, GetStartupShutdownOption); }, {2}},
      {"alarm", [] { return SetAlarmTimer(6, 30, 15); }, [](Ints& v) { return Ints3(v, GetAlarmTimer); }, {6, 30, 15}},
      {"RTC wake-up", [] { return SetRTCControl(1); }, [](Ints& v) { return Ints1(v, GetRTCStatus); }, {1}},
      {"PoE port 2 off", [] { return SetPortPowerControl(2, 0); },
       [](Ints& v) { unsigned char b = 0; v.assign(2, -1); int r = GetPOEStatus(&b); v[0] = b; return r == RESULT_OK ? GetPortPowerConsumption(2, &v[1]) : r; },
       {0x0D, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.set(), RESULT_OK);
    Ints values;
    EXPECT_EQ(c.get(values), RESULT_OK);
    EXPECT_EQ(values, c.values);
  }
}

TEST_F(CommandsTest, RTCTimerSetsTheControllersClock) {
  EXPECT_EQ(SetRTCTimer(12, 34, 56), RESULT_OK);
  EXPECT_EQ(Sim("get rtc").substr(0, 7), "12:34:5");
}

TEST_F(CommandsTest, LoadDefaultAndFlashUpdate) {
  Ints v;
  ASSERT_EQ(SetWWANControl(0, 0, 0, 0, 0), RESULT_OK);
  ASSERT_EQ(SetLoadDefault(), RESULT_OK);
  EXPECT_EQ(Ints5(v, GetWWANStatus), RESULT_OK);
  EXPECT_EQ(v, (Ints{1, 1, 1, 1, 1}));

  ASSERT_EQ(SetWWANControl(1, 0, 0, 0, 0), RESULT_OK);
  ASSERT_EQ(SetFlashUpdate(), RESULT_OK);
  ASSERT_EQ(SetWWANControl(0, 0, 0, 0, 1), RESULT_OK);
  Sim("power-cycle");
  EXPECT_EQ(Ints5(v, GetWWANStatus), RESULT_OK);
  EXPECT_EQ(v, (Ints{1, 0, 0, 0, 0}));
}

TEST_F(CommandsTest, RefusedSettingReturnsZero) {
  EXPECT_EQ(SetSIMCardSelect(0, 1), RESULT_OK);
  Sim("fault status 0");
  EXPECT_EQ(SetSIMCardSelect(0, 0), RESULT_FAILED);
  Sim("fault length +1");
  EXPECT_EQ(SetGPSControl(1), RESULT_FAILED);
}
