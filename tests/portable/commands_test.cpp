// SPDX-License-Identifier: MIT
// Every command family through the exports against the simulator, on Linux and
// under Wine alike: a setting reaches the controller's state, a query decodes
// it, and long frames cross the line whole.
#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "link_fixture.h"

namespace {

using Ints = std::vector<int>;
using CommandsTest = LinkTest;

// Unfolds the indexes into one pointer per element, so a query with three parameters is called
// with &v[0], &v[1], &v[2]. The vector must already have that many elements, and it must not be
// resized while the query runs.
template <typename Function, size_t... I>
int CallWithEach(Ints& v, Function query, std::index_sequence<I...>) {
  return query(&v[I]...);
}

// Calls a query whose parameters are all int pointers with one value each.
template <typename... Pointers>
int Query(Ints& v, int (*query)(Pointers...)) {
  // One element per parameter, counted by the compiler from the query's type: five for
  // GetWWANStatus. A value the query fails to write stays -1 and shows up in the comparison.
  // Queries that take a number or a byte buffer do not fit this form and have lambdas of their own
  // in the tables.
  v.assign(sizeof...(Pointers), -1);
  return CallWithEach(v, query, std::index_sequence_for<Pointers...>{});
}

// One row of the decoding test: call returns the query's result code and leaves the decoded
// numbers in its argument, to be compared with values.
struct Decoded {
  const char* setup;  // simulator control line putting the raw byte(s) in place
  const char* name;
  std::function<int(Ints&)> call;
  Ints values;
};

}  // namespace

// Each setting is checked from two sides where the simulator shows it: the stored raw value and
// what the query makes of it. A setter and a query that shared the same wrong bit would agree with
// each other, but not with the stored value.
TEST_F(CommandsTest, EachSettingIsReadBackByItsQuery) {
  // The rows run in order on one controller, and some build on the row before: "other SIM kept"
  // sets nothing and checks that slot 2 was left alone when slot 3 was set, and "watchdog off"
  // still reads the 30 set above it. Stored values are in decimal: WWAN 33 is 0x21, bit 0 for the
  // second argument and bit 5 for the fourth. The delay setter takes 2, 1, 5, 0 but its query
  // gives 2, 5, 1, 0, as 106 is 2 + 5 * 8 + 1 * 64.
  const struct {
    const char* name;
    std::function<int()> set;
    const char* item;  // the simulator's view of what the setting changed, if shown
    const char* stored;
    std::function<int(Ints&)> get;
    Ints values;
  } cases[] = {
      {"WWAN", [] { return SetWWANControl(0, 1, 0, 1, 0); }, "wwan", "33",
       [](Ints& v) { return Query(v, GetWWANStatus); }, {0, 1, 0, 1, 0}},
      {"WiFi", [] { return SetWiFiControl(0, 1); }, "wifi", "8", [](Ints& v) { return Query(v, GetWiFiStatus); }, {0, 1}},
      {"BT", [] { return SetBTControl(0); }, nullptr, nullptr, [](Ints& v) { return Query(v, GetBTStatus); }, {0}},
      {"GPS", [] { return SetGPSControl(0); }, nullptr, nullptr, [](Ints& v) { return Query(v, GetGPSStatus); }, {0}},
      {"USB", [] { return SetUSBControl(1, 0, 1, 0); }, "usb", "5", [](Ints& v) { return Query(v, GetUSBStatus); }, {1, 0, 1, 0}},
      {"SIM", [] { return SetSIMCardSelect(3, 1); }, nullptr, nullptr,
       [](Ints& v) { v.assign(1, -1); return GetSIMCardStatus(3, &v[0]); }, {1}},
      {"other SIM kept", [] { return RESULT_OK; }, nullptr, nullptr,
       [](Ints& v) { v.assign(1, -1); return GetSIMCardStatus(2, &v[0]); }, {0}},
      {"LED", [] { return SetProgramLEDControl(1, 1, 0, 1); }, nullptr, nullptr,
       [](Ints& v) { return Query(v, GetProgramLEDStatus); }, {1, 1, 0, 1}},
      {"Wake on LAN", [] { return SetWakeOnLanControl(1); }, nullptr, nullptr,
       [](Ints& v) { return Query(v, GetWakeOnLanStatus); }, {1}},
      {"12 V", [] { return SetExternal12VControl(1); }, nullptr, nullptr,
       [](Ints& v) { return Query(v, GetExternal12VStatus); }, {1}},
      {"slot modes", [] { return SetPCIE_SATA_Mode(0, 1); }, nullptr, nullptr,
       [](Ints& v) { return Query(v, GetPCIE_SATA_Mode); }, {0, 1}},
      {"GPO", [] { return SetMDOControl(1, 1, 0, 0); }, "mdo", "3", [](Ints& v) { return Query(v, GetMDOStatus); }, {1, 1, 0, 0}},
      {"watchdog", [] { return SetWatchdogControl(1) == RESULT_OK ? SetWatchdogTimer(30) : 0; }, "watchdog-timeout", "30",
       [](Ints& v) { return Query(v, GetWatchdogConfig); }, {1, 30}},
      {"watchdog off", [] { return SetWatchdogControl(0); }, nullptr, nullptr,
       [](Ints& v) { return Query(v, GetWatchdogConfig); }, {0, 30}},
      {"delay", [] { return SetDelayTimeOption(2, 1, 5, 0); }, "delay-time", "106",
       [](Ints& v) { return Query(v, GetDelayTimeOption); }, {2, 5, 1, 0}},
      {"startup/shutdown", [] { return SetStartupShutdownOption(2); }, nullptr, nullptr,
       [](Ints& v) { return Query(v, GetStartupShutdownOption); }, {2}},
      {"alarm", [] { return SetAlarmTimer(6, 30, 15); }, "alarm", "06:30:15",
       [](Ints& v) { return Query(v, GetAlarmTimer); }, {6, 30, 15}},
      {"RTC wake-up", [] { return SetRTCControl(1); }, nullptr, nullptr, [](Ints& v) { return Query(v, GetRTCStatus); }, {1}},
      {"G-sensor register", [] { unsigned char b = 0x1B; return SetGsensorData(44, &b, 1); }, "gsensor 44", "27",
       [](Ints& v) { unsigned char b = 0; v.assign(1, -1); const int r = GetGsensorData(44, &b, 1); v[0] = b; return r; },
       {0x1B}},
      {"PoE port 2 off", [] { return SetPortPowerControl(2, 0); }, "poe-power", "13",
       [](Ints& v) { unsigned char b = 0; v.assign(2, -1); int r = GetPOEStatus(&b); v[0] = b; return r == RESULT_OK ? GetPortPowerConsumption(2, &v[1]) : r; },
       {0x0D, 0}},
      {"battery outputs", [] { return ExBat_SetMDOControl(1, 0); }, "bat-mdo", "1",
       [](Ints& v) { return Query(v, ExBat_GetMDOStatus); }, {1, 0}},
      {"battery delay", [] { return ExBat_SetDelayTimeControl(3); }, "bat-delay", "3",
       [](Ints& v) { return Query(v, ExBat_GetDelayTimeStatus); }, {3}},
  };
  // All four ports have to be on first, so that switching port 2 off leaves 15 - 2 = 13.
  Sim("set poe-power 15");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.set(), RESULT_OK);
    // Rows with a null item are checked only by reading back.
    if (c.item != nullptr) {
      EXPECT_EQ(Sim(std::string("get ") + c.item), c.stored);
    }
    // A new vector for each row, so that no value of the row before can pass for this one's.
    Ints values;
    EXPECT_EQ(c.get(values), RESULT_OK);
    EXPECT_EQ(values, c.values);
  }
}

// Here the simulator is given the raw value directly, so the queries are tested without the
// setters, also with values that the setter rows do not produce. Signs are part of it: the PSE
// temperature -10 and the battery current -500 must stay negative, while the versions 200 and 250
// must not turn negative.
TEST_F(CommandsTest, QueriesDecodeTheReplyBytes) {
  // Bits without a meaning must be ignored: 0x54 sets WWAN bits 2, 4 and 6 and gives five zeros,
  // while 0xAB sets bits 0, 1, 3, 5 and 7 and gives five ones. The single-bit rows then fix the
  // order, in which bit 1 comes before bit 0. The SIM bit is inverted: set gives 0, clear gives 1.
  // The delay byte 0x6A splits into bits 0 to 2 (2), bits 3 to 5 (5), bit 6 (1) and bit 7 (0).
  const Decoded cases[] = {
      {"set wwan 0x54", "WWAN bits 2 4 6 only", [](Ints& v) { return Query(v, GetWWANStatus); }, {0, 0, 0, 0, 0}},
      {"set wwan 0xAB", "WWAN all", [](Ints& v) { return Query(v, GetWWANStatus); }, {1, 1, 1, 1, 1}},
      {"set wwan 0x02", "WWAN 1 from bit 1", [](Ints& v) { return Query(v, GetWWANStatus); }, {1, 0, 0, 0, 0}},
      {"set wwan 0x01", "WWAN wake-up from bit 0", [](Ints& v) { return Query(v, GetWWANStatus); }, {0, 1, 0, 0, 0}},
      {"set wwan 0x08", "WWAN 2 from bit 3", [](Ints& v) { return Query(v, GetWWANStatus); }, {0, 0, 1, 0, 0}},
      {"set wwan 0x20", "WWAN 3 from bit 5", [](Ints& v) { return Query(v, GetWWANStatus); }, {0, 0, 0, 1, 0}},
      {"set wwan 0x80", "WWAN 4 from bit 7", [](Ints& v) { return Query(v, GetWWANStatus); }, {0, 0, 0, 0, 1}},
      {"set wifi 0x01", "WiFi enable", [](Ints& v) { return Query(v, GetWiFiStatus); }, {1, 0}},
      {"set wifi 0x08", "WiFi power", [](Ints& v) { return Query(v, GetWiFiStatus); }, {0, 1}},
      {"set bt 0xFE", "BT bit 0 only", [](Ints& v) { return Query(v, GetBTStatus); }, {0}},
      {"set gps 7", "GPS whole byte", [](Ints& v) { return Query(v, GetGPSStatus); }, {7}},
      {"set usb 0x0A", "USB", [](Ints& v) { return Query(v, GetUSBStatus); }, {0, 1, 0, 1}},
      {"set led 0x05", "LEDs", [](Ints& v) { return Query(v, GetProgramLEDStatus); }, {1, 0, 1, 0}},
      {"set wake-on-lan 2", "Wake on LAN whole byte", [](Ints& v) { return Query(v, GetWakeOnLanStatus); }, {2}},
      {"set ext12v 1", "12 V", [](Ints& v) { return Query(v, GetExternal12VStatus); }, {1}},
      {"set pcie-mode 0x02", "slot modes", [](Ints& v) { return Query(v, GetPCIE_SATA_Mode); }, {0, 1}},
      {"set sim1 0x01", "SIM bit set is card 1", [](Ints& v) { v.assign(1, -1); return GetSIMCardStatus(1, &v[0]); }, {0}},
      {"set sim1 0x00", "SIM bit clear is card 2", [](Ints& v) { v.assign(1, -1); return GetSIMCardStatus(1, &v[0]); }, {1}},
      {"set sim1 0xFE", "SIM only bit 0 counts", [](Ints& v) { v.assign(1, -1); return GetSIMCardStatus(1, &v[0]); }, {1}},
      {"set delay-time 0x6A", "delay codes", [](Ints& v) { return Query(v, GetDelayTimeOption); }, {2, 5, 1, 0}},
      {"set delay-time 0xFF", "delay all", [](Ints& v) { return Query(v, GetDelayTimeOption); }, {7, 7, 1, 1}},
      {"set startup-shutdown 4", "out-of-table option passed on", [](Ints& v) { return Query(v, GetStartupShutdownOption); }, {4}},
      {"set alarm 23:59:58", "alarm", [](Ints& v) { return Query(v, GetAlarmTimer); }, {23, 59, 58}},
      {"set rtc-wakeup 1", "RTC wake-up", [](Ints& v) { return Query(v, GetRTCStatus); }, {1}},
      {"set mdo 0x0C", "GPO", [](Ints& v) { return Query(v, GetMDOStatus); }, {0, 0, 1, 1}},
      {"set mdi 0xF0", "GPI high nibble ignored", [](Ints& v) { return Query(v, GetMDIStatus); }, {0, 0, 0, 0}},
      {"set mdi 0x09", "GPI", [](Ints& v) { return Query(v, GetMDIStatus); }, {1, 0, 0, 1}},
      {"set watchdog 0x80", "watchdog flag bit 7", [](Ints& v) { return Query(v, GetWatchdogConfig); }, {1, 60}},
      {"set watchdog 0x7F", "watchdog other bits", [](Ints& v) { return Query(v, GetWatchdogConfig); }, {0, 60}},
      {"set supply-voltage 120", "12.0 V", [](Ints& v) { return Query(v, GetSupplyVoltage); }, {12000}},
      {"set supply-voltage 300", "30.0 V", [](Ints& v) { return Query(v, GetSupplyVoltage); }, {30000}},
      {"set supply-voltage 65535", "largest", [](Ints& v) { return Query(v, GetSupplyVoltage); }, {6553500}},
      {"set supply-voltage 123", "12.3 V", [](Ints& v) { return Query(v, GetSupplyVoltage); }, {12300}},
      {"set input-frequency 0x1234", "frequency low byte first", [](Ints& v) { return Query(v, GetInputFrequency); }, {0x1234}},
      {"set ignition 2", "ignition passed on", [](Ints& v) { return Query(v, GetIgnitionStatus); }, {2}},
      {"set mcu-version 200", "MCU version unsigned", [](Ints& v) { return Query(v, GetMCUVersion); }, {200}},
      {"set hw-version 1", "HW version", [](Ints& v) { return Query(v, GetHWVersion); }, {1}},
      {"set dtp-version 9", "DTP version", [](Ints& v) { return Query(v, GetDTPVersion); }, {9}},
      {"set bl-version 8", "BL version", [](Ints& v) { return Query(v, GetBLVersion); }, {8}},
      {"set power-type 3", "power type", [](Ints& v) { return Query(v, GetPowerType); }, {3}},
      {"set poe-temperature -10", "PSE temperature sign-extended", [](Ints& v) { return Query(v, GetPSETemperature); }, {-10}},
      {"set poe-temperature 40", "PSE temperature", [](Ints& v) { return Query(v, GetPSETemperature); }, {40}},
      {"set poe-version 250", "PSE firmware unsigned", [](Ints& v) { return Query(v, GetPSEFWVersion); }, {250}},
      {"set bat-current -500", "battery current signed", [](Ints& v) { return Query(v, ExBat_GetSmartBatteryCurrent); }, {-500}},
      {"set bat-voltage 8300", "battery voltage", [](Ints& v) { return Query(v, ExBat_GetSmartBatteryVoltage); }, {8300}},
      {"set bat-supply-voltage 1230", "battery supply voltage", [](Ints& v) { return Query(v, ExBat_GetSupplyVoltage); }, {12300}},
  };
  Sim("set watchdog-timeout 60");  // what the watchdog rows read beside the flag
  // Scales differ between the two voltage queries: GetSupplyVoltage multiplies by 100, so 123
  // gives 12300, and the battery's supply voltage by 10, so 1230 gives 12300. The largest raw
  // value, 65535, gives 6553500, which no longer fits in 16 bits.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row puts its own raw value in place first, so the rows could change places; what they
    // share is the timeout set above.
    Sim(c.setup);
    Ints values;
    EXPECT_EQ(c.call(values), RESULT_OK);
    EXPECT_EQ(values, c.values);
  }
}

TEST_F(CommandsTest, LoadDefaultAndFlashUpdate) {
  Ints v;
  // Clears everything first, since the defaults are all ones and could not be told from an
  // unchanged state otherwise.
  ASSERT_EQ(SetWWANControl(0, 0, 0, 0, 0), RESULT_OK);
  ASSERT_EQ(SetLoadDefault(), RESULT_OK);
  EXPECT_EQ(Query(v, GetWWANStatus), RESULT_OK);
  EXPECT_EQ(v, (Ints{1, 1, 1, 1, 1}));

  // Three different states tell the outcomes apart: the defaults are all ones, the state written
  // to flash is 1, 0, 0, 0, 0, and the one set afterwards is 0, 0, 0, 0, 1. After the power cycle
  // only the flashed one may come back.
  ASSERT_EQ(SetWWANControl(1, 0, 0, 0, 0), RESULT_OK);
  ASSERT_EQ(SetFlashUpdate(), RESULT_OK);
  // Set after the flash update and so not stored; without this step, a power cycle that changed
  // nothing would pass as well.
  ASSERT_EQ(SetWWANControl(0, 0, 0, 0, 1), RESULT_OK);
  Sim("power-cycle");
  EXPECT_EQ(Query(v, GetWWANStatus), RESULT_OK);
  EXPECT_EQ(v, (Ints{1, 0, 0, 0, 0}));
}

TEST_F(CommandsTest, LongRepliesAndRequestsCrossTheLineWhole) {
  unsigned char block[128];
  // A filler that makes bytes the reply does not cover recognisable.
  std::fill(std::begin(block), std::end(block), 0xEE);
  EXPECT_EQ(GetGsensorData(29, block, 127), RESULT_OK);  // the register file ends after 29 bytes
  // The reply fills block[0] to block[28], so this is the first byte behind it. It must keep its
  // filler although 127 bytes were asked for: the copy goes by the length of the reply, not by the
  // size requested.
  EXPECT_EQ(block[29], 0xEE);

  unsigned char escaped[64];
  for (int i = 0; i < 64; ++i) escaped[i] = static_cast<unsigned char>(0xF0 + i % 4);  // every byte escaped
  // Taken just before the call, since the requests sent so far count too.
  const size_t before = RequestCount();
  // The refusal is the expected answer: RESULT_FAILED and not RESULT_TIMEOUT means that the
  // controller received the long frame and replied to it.
  EXPECT_EQ(SetGsensorData(1, escaped, 64), RESULT_FAILED);  // reserved registers refuse
  // Exactly one more request: the escaped bytes, F0 to F3 in turn, neither split the frame in two
  // nor caused it to be sent again.
  EXPECT_EQ(RequestCount(), before + 1);
}
