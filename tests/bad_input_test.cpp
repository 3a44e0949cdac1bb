// SPDX-License-Identifier: MIT
// Every export with bad arguments: null pointers, values just outside their
// ranges, negative and extreme values. Each gives its documented code, sends
// nothing to the controller and writes nothing to the caller; with the link
// closed every command export gives RESULT_NOT_CONNECTED whatever it is given.
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "sim_fixture.h"

namespace {

// Filling every out-parameter with a known value lets a test see a write the call should not have
// made. A write of exactly this value would go unnoticed.
constexpr int kSentinel = 0x5E5E5E5E;
constexpr unsigned char kSentinelByte = 0xEE;
constexpr unsigned short kSentinelWide = 0xEEEE;
// Void exports are wrapped in lambdas that return this, so they fit the same table. For those rows
// the result comparison holds by itself, and what counts is that the call returns and leaves the
// outs untouched.
constexpr int kNoResult = 0;  // for the exports that return nothing

// Out-parameters filled with sentinels, for the calls to point into.
struct Outs {
  int n[5];
  unsigned char by[130];
  unsigned short wide[64];

  Outs() {
    std::fill(std::begin(n), std::end(n), kSentinel);
    std::fill(std::begin(by), std::end(by), kSentinelByte);
    std::fill(std::begin(wide), std::end(wide), kSentinelWide);
  }
  // Compares every element of all three arrays, not only the ones a call was given, so a write
  // through the wrong pointer or past the intended element inside an array also shows.
  bool Untouched() const {
    return std::all_of(std::begin(n), std::end(n), [](int v) { return v == kSentinel; }) &&
           std::all_of(std::begin(by), std::end(by), [](unsigned char v) { return v == kSentinelByte; }) &&
           std::all_of(std::begin(wide), std::end(wide), [](unsigned short v) { return v == kSentinelWide; });
  }
};

using Call = std::function<int(Outs&)>;

// One call expected to be refused. The text only labels a failure through SCOPED_TRACE; the call
// itself carries its arguments as captured copies, so the two must be kept in step by hand.
struct BadCall {
  std::string arguments;
  Call call;
  int result;
};

// A row with command set must also have a valid call, because the closed-link test invokes it and
// an empty std::function would throw. Rows without command pass nullptr there, and that test skips
// them.
struct ExportRow {
  std::string name;
  bool command;  // checks the link first
  Call valid;    // good arguments (commands only: run with the link closed)
  std::vector<BadCall> bad;
};

// Both ends are allowed values, so lo can serve as a good argument and lo - 1 and hi + 1 as the
// nearest bad ones.
struct Range {
  int lo;
  int hi;
};

// Values outside the range: the extremes, -1, and the neighbours of its ends.
std::vector<int> Outside(Range r) {
  // The set drops duplicates: for 0 to 1 it holds INT_MIN, -1, 2 and INT_MAX, with -1 being lo - 1
  // as well. The neighbours are computed in int, so a range must not start at INT_MIN or end at
  // INT_MAX.
  std::set<int> values = {INT_MIN, r.lo - 1, r.hi + 1, INT_MAX};
  // Only a range starting above -1 has -1 outside it. For 3 to 255 this adds a value of its own
  // beside the neighbours 2 and 256.
  if (r.lo > -1) values.insert(-1);
  return {values.begin(), values.end()};
}

// Indices count from 0, the labels in failure messages from 1.
std::string Position(size_t i) { return "argument " + std::to_string(i + 1); }

// The index sequence turns one runtime Outs into a full argument list, so one function can call
// exports with any number of int pointers.
template <typename F, size_t... I>
int CallWithPointers(F f, Outs& o, size_t nullAt, std::index_sequence<I...>) {
  // The argument whose index equals nullAt becomes null and the rest point to their own element of
  // n. When nullAt is the argument count, no index matches and every pointer is good.
  return f((I == nullAt ? nullptr : &o.n[I])...);
}

// A query with int out-pointers only: a null in each position.
template <typename... P>
ExportRow Query(const char* name, int (*f)(P...)) {
  // The pointers all come from the int array in Outs, so an export with another pointer type needs
  // a builder of its own, such as ByteQuery.
  static_assert((std::is_same_v<P, int*> && ...), "int out-pointers only");
  constexpr size_t kCount = sizeof...(P);
  const auto indices = std::make_index_sequence<kCount>();
  // Passing kCount as the null position selects no argument, which makes this the call with good
  // pointers.
  ExportRow row{name, true, [f, indices](Outs& o) { return CallWithPointers(f, o, kCount, indices); }, {}};
  for (size_t i = 0; i < kCount; ++i) {
    // Only one pointer is null in each call while the others stay good, so an export that filled
    // the good ones before noticing the null would fail the Untouched check. The captures are
    // copies because the call runs long after this loop has ended.
    row.bad.push_back({Position(i) + " null",
                       [f, i, indices](Outs& o) { return CallWithPointers(f, o, i, indices); },
                       RESULT_NULL_ARGUMENT});
  }
  return row;
}

// The counterpart of CallWithPointers for plain values: the array is spread into separate
// arguments in order.
template <typename F, size_t N, size_t... I>
int CallWithValues(F f, const std::array<int, N>& args, std::index_sequence<I...>) {
  return f(args[I]...);
}

// A setting with int arguments: each argument outside its range, the others
// good, and all of them at INT_MIN.
template <typename... P>
ExportRow Setting(const char* name, int (*f)(P...), std::array<Range, sizeof...(P)> ranges) {
  static_assert((std::is_same_v<P, int> && ...), "int arguments only");
  constexpr size_t kCount = sizeof...(P);
  const auto indices = std::make_index_sequence<kCount>();
  std::array<int, kCount> good{};
  // The lower end of each range is the good value. SetPortPowerControl gets 1 and 0, for example,
  // since its port range starts at 1.
  for (size_t i = 0; i < kCount; ++i) good[i] = ranges[i].lo;
  ExportRow row{name, true, [f, good, indices](Outs&) { return CallWithValues(f, good, indices); }, {}};
  for (size_t i = 0; i < kCount; ++i) {
    for (int value : Outside(ranges[i])) {
      std::array<int, kCount> args = good;
      // Starting again from the good values leaves exactly one bad argument, so a missing check
      // cannot hide behind another argument's check. SetSIMCardSelect, with ranges 0 to 3 and 0 to
      // 1, gets four bad values per argument, eight calls here and a ninth below.
      args[i] = value;
      row.bad.push_back({Position(i) + " = " + std::to_string(value),
                         [f, args, indices](Outs&) { return CallWithValues(f, args, indices); },
                         RESULT_OUT_OF_RANGE});
    }
  }
  // A setting without arguments has nothing to get wrong. Without this condition SetLoadDefault
  // and SetFlashUpdate would be called for real in a row that expects a refusal.
  if (kCount > 0) {
    std::array<int, kCount> lowest;
    lowest.fill(INT_MIN);
    row.bad.push_back({"all INT_MIN", [f, lowest, indices](Outs&) { return CallWithValues(f, lowest, indices); },
                       RESULT_OUT_OF_RANGE});
  }
  return row;
}

// A query with one input before its out-pointer: the input is checked first.
ExportRow InputQuery(const char* name, int (*f)(int, int*), Range range) {
  ExportRow row{name, true, [f, range](Outs& o) { return f(range.lo, &o.n[0]); }, {}};
  for (int value : Outside(range)) {
    const std::string input = Position(0) + " = " + std::to_string(value);
    row.bad.push_back({input, [f, value](Outs& o) { return f(value, &o.n[0]); }, RESULT_OUT_OF_RANGE});
    // Both arguments are bad here, and the expected code is the range one. This fixes the order of
    // the checks, which a call with a single bad argument could not show.
    row.bad.push_back({input + ", out-pointer null", [f, value](Outs&) { return f(value, nullptr); },
                       RESULT_OUT_OF_RANGE});
  }
  row.bad.push_back({"out-pointer null", [f, range](Outs&) { return f(range.lo, nullptr); }, RESULT_NULL_ARGUMENT});
  return row;
}

// A query writing bytes: only the null check.
ExportRow ByteQuery(const char* name, int (*f)(unsigned char*)) {
  // The good call hands over the whole byte array, as these exports take no length.
  return {name, true, [f](Outs& o) { return f(o.by); },
          {{"null", [f](Outs&) { return f(nullptr); }, RESULT_NULL_ARGUMENT}}};
}

// The G-sensor blocks: register, then the buffer, then the length.
ExportRow GsensorBlock(const char* name, int (*f)(int, unsigned char*, int), Range registers, Range lengths) {
  // The lambdas copy the function and both ranges, which are parameters of this builder and gone
  // by the time the table is used.
  ExportRow row{name, true, [=](Outs& o) { return f(registers.lo, o.by, lengths.lo); }, {}};
  for (int reg : Outside(registers)) {
    const std::string what = "register " + std::to_string(reg);
    row.bad.push_back({what, [=](Outs& o) { return f(reg, o.by, lengths.lo); }, RESULT_OUT_OF_RANGE});
    // Register, buffer and length are all bad, and the register's code must win. Together with the
    // null buffer and INT_MAX length below, this pins the order register, buffer, length.
    row.bad.push_back({what + ", buffer null, length 0", [=](Outs&) { return f(reg, nullptr, 0); },
                       RESULT_OUT_OF_RANGE});
  }
  row.bad.push_back({"buffer null", [=](Outs&) { return f(registers.lo, nullptr, lengths.lo); }, RESULT_NULL_ARGUMENT});
  row.bad.push_back({"buffer null, length INT_MAX", [=](Outs&) { return f(registers.lo, nullptr, INT_MAX); },
                     RESULT_NULL_ARGUMENT});
  for (int length : Outside(lengths)) {
    // Bad lengths go with the highest register, while the other calls use the lowest, so the
    // length check is exercised at that end too. The buffer is real, which leaves the length as
    // the only fault.
    row.bad.push_back({"length " + std::to_string(length), [=](Outs& o) { return f(registers.hi, o.by, length); },
                       RESULT_OUT_OF_RANGE});
  }
  return row;
}

// An export that checks nothing because it takes nothing, or takes a
// callback where null is a valid value (it removes the registration).
ExportRow NoChecks(const char* name, bool command, Call valid) { return {name, command, std::move(valid), {}}; }

// The callback type is deduced from the export, so handlers with and without an int argument share
// this builder.
template <typename Callback>
ExportRow Registration(const char* name, void (*f)(Callback)) {
  return {name, false, nullptr, {{"null", [f](Outs&) { f(nullptr); return kNoResult; }, kNoResult}}};
}

const Range kFlag{0, 1};
const Range kHour{0, 23};
const Range kMinute{0, 59};
const Range kPort{1, 4};

// The table is built afresh on each call and each test walks it whole. A new export needs a row
// here and a new total in the first test.
std::vector<ExportRow> AllExports() {
  return {
      NoChecks("Connect", false, nullptr),
      NoChecks("Disconnect", false, nullptr),
      Registration("RegisterKeyCallBackFunction", RegisterKeyCallBackFunction),
      Registration("RegisterSystemAlarmCallBackFunction", RegisterSystemAlarmCallBackFunction),
      Registration("ExBat_RegisterBatteryCallBackFunction", ExBat_RegisterBatteryCallBackFunction),
      {"Get_BIOS_Version", false, nullptr,
       {{"buffer null", [](Outs&) { return int{Get_BIOS_Version(nullptr, 64)}; }, 0},
        {"size 0", [](Outs& o) { return int{Get_BIOS_Version(reinterpret_cast<char*>(o.by), 0)}; }, 0},
        {"size -1", [](Outs& o) { return int{Get_BIOS_Version(reinterpret_cast<char*>(o.by), -1)}; }, 0},
        {"size INT_MIN", [](Outs& o) { return int{Get_BIOS_Version(reinterpret_cast<char*>(o.by), INT_MIN)}; }, 0}}},
      {"Get_BIOS_Version_W", false, nullptr,
       {{"buffer null", [](Outs&) { return int{Get_BIOS_Version_W(nullptr, 64)}; }, 0},
        {"size 0", [](Outs& o) { return int{Get_BIOS_Version_W(o.wide, 0)}; }, 0}}},
      {"Get_DLL_Version", false, nullptr,
       {{"major null", [](Outs& o) { Get_DLL_Version(nullptr, &o.n[1]); return kNoResult; }, kNoResult},
        {"minor null", [](Outs& o) { Get_DLL_Version(&o.n[0], nullptr); return kNoResult; }, kNoResult},
        {"both null", [](Outs&) { Get_DLL_Version(nullptr, nullptr); return kNoResult; }, kNoResult}}},

      Query("GetMCUVersion", GetMCUVersion),
      Query("GetHWVersion", GetHWVersion),
      Query("GetDTPVersion", GetDTPVersion),
      Query("GetBLVersion", GetBLVersion),
      Query("GetIgnitionStatus", GetIgnitionStatus),
      Query("GetSupplyVoltage", GetSupplyVoltage),
      Query("GetPowerType", GetPowerType),
      Query("GetInputFrequency", GetInputFrequency),

      Query("GetDelayTimeOption", GetDelayTimeOption),
      Setting("SetDelayTimeOption", SetDelayTimeOption, {Range{0, 7}, kFlag, Range{0, 7}, kFlag}),
      Query("GetStartupShutdownOption", GetStartupShutdownOption),
      Setting("SetStartupShutdownOption", SetStartupShutdownOption, {Range{0, 3}}),
      Query("GetAlarmTimer", GetAlarmTimer),
      Setting("SetAlarmTimer", SetAlarmTimer, {kHour, kMinute, kMinute}),
      Setting("SetRTCTimer", SetRTCTimer, {kHour, kMinute, kMinute}),
      Query("GetRTCStatus", GetRTCStatus),
      Setting("SetRTCControl", SetRTCControl, {kFlag}),
      Setting("SetLoadDefault", SetLoadDefault, {}),
      Setting("SetFlashUpdate", SetFlashUpdate, {}),

      Query("GetWWANStatus", GetWWANStatus),
      Setting("SetWWANControl", SetWWANControl, {kFlag, kFlag, kFlag, kFlag, kFlag}),
      Query("GetWiFiStatus", GetWiFiStatus),
      Setting("SetWiFiControl", SetWiFiControl, {kFlag, kFlag}),
      Query("GetBTStatus", GetBTStatus),
      Setting("SetBTControl", SetBTControl, {kFlag}),
      Query("GetGPSStatus", GetGPSStatus),
      Setting("SetGPSControl", SetGPSControl, {kFlag}),
      Query("GetUSBStatus", GetUSBStatus),
      Setting("SetUSBControl", SetUSBControl, {kFlag, kFlag, kFlag, kFlag}),
      InputQuery("GetSIMCardStatus", GetSIMCardStatus, Range{0, 3}),
      Setting("SetSIMCardSelect", SetSIMCardSelect, {Range{0, 3}, kFlag}),
      Query("GetProgramLEDStatus", GetProgramLEDStatus),
      Setting("SetProgramLEDControl", SetProgramLEDControl, {kFlag, kFlag, kFlag, kFlag}),
      Query("GetWakeOnLanStatus", GetWakeOnLanStatus),
      Setting("SetWakeOnLanControl", SetWakeOnLanControl, {kFlag}),
      Query("GetExternal12VStatus", GetExternal12VStatus),
      Setting("SetExternal12VControl", SetExternal12VControl, {kFlag}),
      Query("GetPCIE_SATA_Mode", GetPCIE_SATA_Mode),
      Setting("SetPCIE_SATA_Mode", SetPCIE_SATA_Mode, {kFlag, kFlag}),

      Query("GetMDOStatus", GetMDOStatus),
      Setting("SetMDOControl", SetMDOControl, {kFlag, kFlag, kFlag, kFlag}),
      Query("GetMDIStatus", GetMDIStatus),
      Query("GetWatchdogConfig", GetWatchdogConfig),
      Setting("SetWatchdogControl", SetWatchdogControl, {kFlag}),
      Setting("SetWatchdogTimer", SetWatchdogTimer, {Range{3, 255}}),
      GsensorBlock("GetGsensorData", GetGsensorData, Range{0, 57}, Range{1, 127}),
      GsensorBlock("SetGsensorData", SetGsensorData, Range{1, 57}, Range{1, 64}),

      Query("GetPSEFWVersion", GetPSEFWVersion),
      Query("GetPSETemperature", GetPSETemperature),
      Query("GetTotalConsumption", GetTotalConsumption),
      ByteQuery("GetPOEStatus", GetPOEStatus),
      InputQuery("GetPortPowerConsumption", GetPortPowerConsumption, kPort),
      ByteQuery("GetAllPortLinkStatus", GetAllPortLinkStatus),
      Setting("SetPortPowerControl", SetPortPowerControl, {kPort, kFlag}),

      Query("ExBat_GetMCUVersion", ExBat_GetMCUVersion),
      Query("ExBat_GetHWVersion", ExBat_GetHWVersion),
      Query("ExBat_GetDTPVersion", ExBat_GetDTPVersion),
      Query("ExBat_GetBLVersion", ExBat_GetBLVersion),
      Query("ExBat_GetIgnitionStatus", ExBat_GetIgnitionStatus),
      Query("ExBat_GetSupplyVoltage", ExBat_GetSupplyVoltage),
      Query("ExBat_GetPowerType", ExBat_GetPowerType),
      Query("ExBat_GetPowerRange", ExBat_GetPowerRange),
      Query("ExBat_GetMDOStatus", ExBat_GetMDOStatus),
      Setting("ExBat_SetFlashUpdate", ExBat_SetFlashUpdate, {}),
      Setting("ExBat_SetMDOControl", ExBat_SetMDOControl, {kFlag, kFlag}),
      Query("ExBat_GetBackupBatteryStatus", ExBat_GetBackupBatteryStatus),
      Query("ExBat_GetSmartBatteryVoltage", ExBat_GetSmartBatteryVoltage),
      Query("ExBat_GetSmartBatteryTemperature", ExBat_GetSmartBatteryTemperature),
      Query("ExBat_GetSmartBatteryStatus", ExBat_GetSmartBatteryStatus),
      Query("ExBat_GetSmartBatteryCapacity", ExBat_GetSmartBatteryCapacity),
      Query("ExBat_GetSmartBatteryCurrent", ExBat_GetSmartBatteryCurrent),
      Query("ExBat_GetThresholdSetting", ExBat_GetThresholdSetting),
      Query("ExBat_GetDelayTimeStatus", ExBat_GetDelayTimeStatus),
      Query("ExBat_GetDelayTimeNow", ExBat_GetDelayTimeNow),
      Setting("ExBat_SetDelayTimeControl", ExBat_SetDelayTimeControl, {Range{0, 5}}),
  };
}

// The full frame as it appears on the line: F1, device 00, command 02, address 01, the checksum
// AC, then F2.
const Bytes kMCUVersionRequest = {0xF1, 0x00, 0x02, 0x01, 0xAC, 0xF2};

using BadInputTest = SimTest;

}  // namespace

TEST_F(BadInputTest, TheTableHoldsEveryExportOnce) {
  // The library this program is linked with, whatever name it was loaded by.
  Dl_info loaded{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&Connect), &loaded), 0);
  // RTLD_NOLOAD returns a handle only to a library already in the process, so the names are looked
  // up in the very copy the tests call. The handle still counts as a reference, which dlclose
  // gives back at the end.
  void* const library = dlopen(loaded.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << loaded.dli_fname;
  std::set<std::string> names;
  for (const ExportRow& row : AllExports()) {
    // insert reports false in second when the name is already there, so a row pasted twice is
    // caught by name.
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_NE(dlsym(library, row.name.c_str()), nullptr) << row.name << " is not exported";
  }
  // The lookups above only prove that the listed names exist. This fixed total is what notices a
  // row that was dropped.
  EXPECT_EQ(names.size(), 83u);
  dlclose(library);
}

TEST_F(BadInputTest, BadArgumentsGiveTheirCodeAndSendAndWriteNothing) {
  for (const ExportRow& row : AllExports()) {
    SCOPED_TRACE(row.name);
    for (const BadCall& bad : row.bad) {
      SCOPED_TRACE(bad.arguments);
      // New sentinels for every call, so a stray write is reported under the call that made it and
      // not under later ones.
      Outs outs;
      EXPECT_EQ(bad.call(outs), bad.result);
      EXPECT_TRUE(outs.Untouched());
    }
    // A request sent by a bad call would be on the line before this one.
    int version = 0;
    // A known good request goes out after the row's bad calls. If it is the only one recorded,
    // none of them sent anything, with no need to wait for silence; it also shows that the link
    // still works before the next row.
    ASSERT_EQ(GetMCUVersion(&version), RESULT_OK);
    EXPECT_EQ(TakeRequests(), std::vector<Bytes>{kMCUVersionRequest});
  }
}

TEST_F(BadInputTest, WithTheLinkClosedEveryCommandGivesNotConnectedWhateverItsArguments) {
  Disconnect();
  for (const ExportRow& row : AllExports()) {
    if (!row.command) continue;
    SCOPED_TRACE(row.name);
    std::vector<BadCall> calls = row.bad;
    // The result given here is never compared: this test expects the same code for every call and
    // uses the row's list only for its arguments.
    calls.push_back({"good arguments", row.valid, RESULT_OK});
    for (const BadCall& c : calls) {
      SCOPED_TRACE(c.arguments);
      Outs outs;
      // Bad arguments must give this code as well, not their own, so a command has to check the
      // link before it looks at its arguments.
      EXPECT_EQ(c.call(outs), RESULT_NOT_CONNECTED);
      EXPECT_TRUE(outs.Untouched());
    }
  }
  // Checked once after all rows, so it tells that some command reached the simulator but not which
  // one.
  EXPECT_EQ(sim_.RequestCount(), 0u);
}
