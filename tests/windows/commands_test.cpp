// Every command family through Kavrel.dll's exports against the simulator: a
// setting reaches the controller's state, a query decodes it, checks send
// nothing, and the battery module's exchange reports each of its outcomes.
#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "link_fixture.h"

namespace {

using Ints = std::vector<int>;
using CommandsTest = LinkTest;

// Expands the indices into separate pointers: for three values the call is query(&v[0], &v[1],
// &v[2]). v must already have that many elements, since the query writes straight into them.
template <typename Function, size_t... I>
int CallWithEach(Ints& v, Function query, std::index_sequence<I...>) {
  return query(&v[I]...);
}

// Calls a query whose parameters are all int pointers with one value each.
template <typename... Pointers>
int Query(Ints& v, int (*query)(Pointers...)) {
  // One element for each pointer in the query's signature, sized before any address is taken. The
  // -1 makes a value the query did not write stand out in the comparison.
  v.assign(sizeof...(Pointers), -1);
  return CallWithEach(v, query, std::index_sequence_for<Pointers...>{});
}

}  // namespace

TEST_F(CommandsTest, SettingsReachTheControllerAndQueriesReadThemBack) {
  const struct {
    const char* name;
    std::function<int()> set;
    const char* item;  // the simulator's view of what the setting changed
    // Compared as text, in the simulator's own form: the USB flags 1, 0, 1, 0 are held as 1 + 4
    // and read "5", while the alarm reads "06:30:15" with its leading zero.
    const char* stored;
    // Fills the vector itself. Queries that return bytes do not fit Query, so their rows pass a
    // local byte and copy it into the single element.
    std::function<int(Ints&)> get;
    // In the getter's order, which can differ from the setter's: the delay options are set as 2,
    // 1, 5, 0 and read back as 2, 5, 1, 0.
    Ints values;
  } cases[] = {
      {"WWAN", [] { return SetWWANControl(0, 1, 0, 1, 0); }, "wwan", "33",
       [](Ints& v) { return Query(v, GetWWANStatus); }, {0, 1, 0, 1, 0}},
      {"WiFi", [] { return SetWiFiControl(0, 1); }, "wifi", "8", [](Ints& v) { return Query(v, GetWiFiStatus); }, {0, 1}},
      {"USB", [] { return SetUSBControl(1, 0, 1, 0); }, "usb", "5", [](Ints& v) { return Query(v, GetUSBStatus); }, {1, 0, 1, 0}},
      {"alarm", [] { return SetAlarmTimer(6, 30, 15); }, "alarm", "06:30:15",
       [](Ints& v) { return Query(v, GetAlarmTimer); }, {6, 30, 15}},
      {"delay", [] { return SetDelayTimeOption(2, 1, 5, 0); }, "delay-time", "106",
       [](Ints& v) { return Query(v, GetDelayTimeOption); }, {2, 5, 1, 0}},
      {"watchdog", [] { return SetWatchdogTimer(30); }, "watchdog-timeout", "30",
       [](Ints& v) { return Query(v, GetWatchdogConfig); }, {0, 30}},
      {"GPO", [] { return SetMDOControl(1, 1, 0, 0); }, "mdo", "3", [](Ints& v) { return Query(v, GetMDOStatus); }, {1, 1, 0, 0}},
      {"G-sensor register", [] { unsigned char b = 0x1B; return SetGsensorData(44, &b, 1); }, "gsensor 44", "27",
       [](Ints& v) { unsigned char b = 0; v.assign(1, -1); const int r = GetGsensorData(44, &b, 1); v[0] = b; return r; },
       {0x1B}},
      {"PoE port 2 off", [] { return SetPortPowerControl(2, 0); }, "poe-power", "13",
       [](Ints& v) { unsigned char b = 0; v.assign(1, -1); const int r = GetPOEStatus(&b); v[0] = b; return r; }, {13}},
      {"battery outputs", [] { return ExBat_SetMDOControl(1, 0); }, "bat-mdo", "1",
       [](Ints& v) { return Query(v, ExBat_GetMDOStatus); }, {1, 0}},
      {"battery delay", [] { return ExBat_SetDelayTimeControl(3); }, "bat-delay", "3",
       [](Ints& v) { return Query(v, ExBat_GetDelayTimeStatus); }, {3}},
  };
  // The simulator keeps its state between tests, so what a row relies on but does not set is fixed
  // first. The watchdog row sets only the timeout, yet also expects a 0 in front of the 30.
  Sim("set watchdog 0");
  // Starts with the low four bits on, so switching port 2 off clears the bit worth 2 and leaves 15
  // - 2 = 13.
  Sim("set poe-power 15");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.set(), RESULT_OK);
    // Looking at the simulator between the set and the get keeps a mistake shared by encoding and
    // decoding from cancelling itself out.
    EXPECT_EQ(Sim(std::string("get ") + c.item), c.stored);
    Ints values;
    EXPECT_EQ(c.get(values), RESULT_OK);
    EXPECT_EQ(values, c.values);
  }
}

TEST_F(CommandsTest, QueriesDecodeWhatTheControllersHold) {
  // The rows cover scaling, sign and byte order. A supply voltage of 123 is reported as 12300
  // (times 100), but the battery module's 1230 also as 12300 (times 10); -10 and -500 must keep
  // their sign; 0x1234 would show swapped bytes as 0x3412.
  const struct {
    const char* setup;
    std::function<int(Ints&)> get;
    Ints values;
  } cases[] = {
      {"set supply-voltage 123", [](Ints& v) { return Query(v, GetSupplyVoltage); }, {12300}},
      {"set input-frequency 0x1234", [](Ints& v) { return Query(v, GetInputFrequency); }, {0x1234}},
      {"set poe-temperature -10", [](Ints& v) { return Query(v, GetPSETemperature); }, {-10}},
      {"set bat-current -500", [](Ints& v) { return Query(v, ExBat_GetSmartBatteryCurrent); }, {-500}},
      {"set bat-voltage 8300", [](Ints& v) { return Query(v, ExBat_GetSmartBatteryVoltage); }, {8300}},
      {"set bat-supply-voltage 1230", [](Ints& v) { return Query(v, ExBat_GetSupplyVoltage); }, {12300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup);
    Sim(c.setup);
    Ints values;
    EXPECT_EQ(c.get(values), RESULT_OK);
    EXPECT_EQ(values, c.values);
  }
}

TEST_F(CommandsTest, LongRepliesAndRequestsCrossTheLineWhole) {
  unsigned char block[128];
  // A filler that marks the bytes the query leaves alone.
  std::fill(std::begin(block), std::end(block), 0xEE);
  EXPECT_EQ(GetGsensorData(29, block, 127), RESULT_OK);  // the register file ends after 29 bytes
  // Bytes 0 to 28 may be filled; index 29 is the first past the reply and must keep its filler
  // although 127 bytes were asked for.
  EXPECT_EQ(block[29], 0xEE);

  unsigned char escaped[64];
  for (int i = 0; i < 64; ++i) escaped[i] = static_cast<unsigned char>(0xF0 + i % 4);  // every byte escaped
  const size_t before = sim_->RequestCount();
  EXPECT_EQ(SetGsensorData(1, escaped, 64), RESULT_FAILED);  // reserved registers refuse
  // One more request shows that the refusal came from the controller's side and not from a check
  // in the library, and that the request was not repeated.
  EXPECT_EQ(sim_->RequestCount(), before + 1);
}

TEST_F(CommandsTest, FailedChecksSendNothing) {
  // A valid target, so the port number is the only reason for one call below to fail and the
  // second pointer the only reason for another.
  int v = 0;
  const size_t before = sim_->RequestCount();
  EXPECT_EQ(GetMCUVersion(nullptr), RESULT_NULL_ARGUMENT);
  EXPECT_EQ(SetGPSControl(2), RESULT_OUT_OF_RANGE);
  EXPECT_EQ(GetPortPowerConsumption(5, &v), RESULT_OUT_OF_RANGE);
  EXPECT_EQ(ExBat_SetDelayTimeControl(6), RESULT_OUT_OF_RANGE);
  EXPECT_EQ(ExBat_GetMDOStatus(&v, nullptr), RESULT_NULL_ARGUMENT);
  // One comparison covers all five calls, as any request sent by one of them would raise the
  // count.
  EXPECT_EQ(sim_->RequestCount(), before);
}

TEST_F(CommandsTest, BatteryExchangeReportsEachOutcome) {
  const struct {
    const char* setup;
    int result;
  } cases[] = {
      {"battery detach empty", RESULT_FAILED},
      {"battery detach silent", RESULT_TIMEOUT},
      {"fault inner-short", RESULT_BAD_REPLY},
      {"fault inner-header command", RESULT_BAD_REPLY},
      {"fault inner-checksum", RESULT_BAD_CHECKSUM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup);
    Sim(c.setup);
    // A value no row produces; it must still be there after each failure, so a failed query leaves
    // its output untouched.
    int version = -3;
    EXPECT_EQ(ExBat_GetMCUVersion(&version), c.result);
    EXPECT_EQ(version, -3);
    // Faults and a detached battery last until undone, and would otherwise decide the next row's
    // result.
    Sim("fault clear");
    Sim("battery attach");
  }
  // After all the failures, an ordinary exchange must work again on the same connection.
  Sim("set bat-mcu-version 3");
  int version = 0;
  EXPECT_EQ(ExBat_GetMCUVersion(&version), RESULT_OK);
  EXPECT_EQ(version, 3);
}
