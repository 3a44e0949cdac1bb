// SPDX-License-Identifier: MIT
// The table of controller items, in the order the pages show them.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "Kavrel.h"
#include "battery_module_rows.h"
#include "catalogue.h"
#include "digital_io_rows.h"
#include "gsensor_rows.h"
#include "mainboard_versions_and_power_input_rows.h"
#include "peripheral_switches_rows.h"
#include "poe_rows.h"
#include "power_management_rows.h"
#include "watchdog_rows.h"

namespace kavrel::catalogue {

namespace {

using namespace vocabulary::formats;
namespace units = vocabulary::units;
namespace board = rows::mainboard_versions_and_power_input;
namespace switches = rows::peripheral_switches;
namespace io = rows::digital_io;
namespace power = rows::power_management;
namespace battery = rows::battery_module;

// G-sensor registers 50..55: X, Y and Z, each a signed 16-bit value, low byte first.
constexpr uint8_t kAxesRegister = 50;
// Two bytes for each of the three axes. ReadAxes and AxesRoute both use this count with
// kAxesRegister, so the export and the line route cover the same registers.
constexpr uint8_t kAxesBytes = 6;
// Serves in AxisFields both as field key and as the value of the metric's axis label. The order is
// that of the register pairs: x from bytes 0 and 1, y from bytes 2 and 3, z from bytes 4 and 5.
constexpr const char* kAxes[] = {"x", "y", "z"};
// Sizes the buffer in ReadLinks and sets the number of fields LinkFields makes. The two must
// agree, because ReadLinks writes one int per port into an array that has one int per field.
constexpr int kPortCount = 4;
// The PSE takes a moment to switch a port; reading it at once shows the old state.
constexpr auto kPortSwitchSettle = std::chrono::milliseconds(100);

// Fetches the registers of all three axes in one library call and leaves v untouched when that
// call fails. The index is ignored, since the item has none.
int ReadAxes(int, int* v) {
  unsigned char bytes[kAxesBytes] = {};
  const int result = GetGsensorData(kAxesRegister, bytes, kAxesBytes);
  if (result != RESULT_OK) return result;
  for (int axis = 0; axis < 3; ++axis) {
    // The two bytes are joined as an int and then cut to 16 bits, which brings back the sign.
    // Bytes 0x00 and 0xFF join to 0xFF00, or 65280, and the cast makes that -256, which is -1 g at
    // 256 counts per g. Without the cast a negative acceleration would read as a large positive
    // number.
    v[axis] = static_cast<int16_t>(bytes[2 * axis] | bytes[2 * axis + 1] << 8);
  }
  return result;
}

// The library reports all ports in one status byte, so each read of a single port fetches the
// whole byte and keeps one bit. PortBits describes the same choice for a poller that reads the
// line itself.
int ReadPortPower(int port, int* v) {
  unsigned char status = 0;
  const int result = GetPOEStatus(&status);
  // Ports count from 1 and bits from 0, hence the subtraction. With a status of 0x05, ports 1 and
  // 3 read 1 and ports 2 and 4 read 0. The port must be at least 1, or the shift count would be
  // negative; the item's index range of 1 to 4 keeps to that.
  if (result == RESULT_OK) v[0] = (status >> (port - 1)) & 1;
  return result;
}

// Waits only after a successful switch, so an error comes back at once. The wait blocks the
// calling thread for kPortSwitchSettle. The item publishes the same number as settleMs, so that a
// program which calls SetPortPowerControl itself knows how long to wait before it reads the port
// back.
int SwitchPort(int port, const int* v) {
  const int result = SetPortPowerControl(port, v[0]);
  if (result == RESULT_OK) std::this_thread::sleep_for(kPortSwitchSettle);
  return result;
}

int ReadLinks(int, int* v) {
  unsigned char status[kPortCount] = {};
  const int result = GetAllPortLinkStatus(status);
  // The library fills one byte per port while v holds ints, so each byte is widened into an
  // element of its own. Handing v to the library directly would pack the four bytes into v[0]. The
  // bytes are stored undecoded; the metrics from LinkFields say which bits hold the detection
  // result and which the class.
  if (result == RESULT_OK) std::copy(status, status + kPortCount, v);
  return result;
}

// The wake-up time is compared with the controller's clock, so the clock is
// set from the computer's first, as the configuration utility does.
int SetWakeUpTime(int, const int* v) {
  const int result = SetControllerClockToLocalTime();
  // If the clock could not be set, the alarm is not written and the caller gets the clock's error.
  // There is no way back in the other case: when SetAlarmTimer fails, the clock has already been
  // changed.
  return result == RESULT_OK ? SetAlarmTimer(v[0], v[1], v[2]) : result;
}

// The getter's row, its slices in the order of the item's fields.
LineRoute Route(const Row& row, std::vector<uint8_t> sliceOrder = {}) {
  // The route keeps a pointer to the row and not a copy, so the row has to live as long as the
  // catalogue, which means until the program ends.
  LineRoute route{&row};
  // An empty order stands for all of the row's slices in the row's own order, which fits an item
  // whose fields follow the reply. It can therefore not be used to ask for a route without slices.
  if (sliceOrder.empty()) {
    route.slices.assign(row.slices, row.slices + row.sliceCount);
  } else {
    // Each number is a position in row.slices and must be below row.sliceCount. The delay item
    // passes 2, 3, 0, 1, because its reply carries the timer codes before the enables while its
    // fields start with the enables. A short list leaves slices out: the two watchdog items share
    // one row and take slice 0 and slice 1.
    for (uint8_t i : sliceOrder) route.slices.push_back(row.slices[i]);
  }
  return route;
}

// Wraps a finished route from Route, PortBits or AxesRoute. Only the pointer to the group's name
// is kept, so it has to be a string literal or other text that lasts. An item whose route is not
// wrapped keeps a null pollGroup: it can still be read on the line but belongs to no poll group.
LineRoute Polled(const char* pollGroup, LineRoute route) {
  route.pollGroup = pollGroup;
  return route;
}

// One row and one slice serve all four ports here, so the index must not be sent as the row's
// argument, as it is for poe.output. The flag turns the index into a choice of bit in the reply,
// the line's counterpart to the shift in ReadPortPower.
LineRoute PortBits(const Row& row) {
  LineRoute route = Route(row);
  route.indexPicksBit = true;
  return route;
}

LineRoute AxesRoute() {
  // This is a register-block read, so the request data is spelled out instead of coming from an
  // index: the first register, 50, and then the number of bytes, 6.
  LineRoute route{&rows::gsensor::kGetGsensorData, {kAxesRegister, kAxesBytes}};
  // The slices start at bytes 0, 2 and 4, in the order of AxisFields. They have to describe the
  // bytes just as ReadAxes joins them, or a poller on the line and a caller of the export would
  // get different values for the same axis.
  for (uint8_t axis = 0; axis < 3; ++axis) route.slices.push_back(SignedWord(static_cast<uint8_t>(2 * axis)));
  return route;
}

// The name is an item key, which SettingOrder matches by its text. It must belong to an item that
// is itself in the profile: a chain starts only at items without a setAfter, so a follower of any
// other key would drop out of the order altogether. Like the wrappers below, this one takes and
// returns the item by value, so that they can be nested around a table entry.
Item SetAfter(const char* earlier, Item item) {
  item.setAfter = earlier;
  return item;
}

// The flag stands behind several optional members of Item. Setting it by name here saves an entry
// from spelling out the defaults in between, where a value in the wrong position could set another
// flag.
Item StartsWatchdog(Item item) {
  item.startsWatchdog = true;
  return item;
}

Item Identifies(Item item) {
  item.identifies = true;
  return item;
}

// Sets both flags, because a firmware version also tells its controller apart; an entry needs no
// second wrapper. The table uses it once for each controller: mcu-version, battery.mcu-version and
// poe.version.
Item FirmwareVersion(Item item) {
  item.firmwareVersion = true;
  return Identifies(std::move(item));
}

// Appends to the field's metrics instead of replacing them, so nested calls would give one field
// several metrics. A field that is not wrapped, and gets none in another way, has no metric and
// can still be read and shown.
Field Measured(Field field, Metric metric) {
  field.metrics.push_back(std::move(metric));
  return field;
}

// A name's position in the list is the code it stands for, so the order is part of the data. For
// power_type, code 2 is 24v and code 3 is 12v. A code without a name needs a nullptr to hold its
// place; leaving it out would move every later name to the wrong code.
Metric WithStates(std::vector<const char*> states, Metric metric) {
  metric.states = std::move(states);
  return metric;
}

// The number is in the metric's unit, which may differ from what the field shows. The battery
// capacity's metric is a ratio where 1 is full, so its dead band of 0.01 is one hundredth of the
// full capacity.
Metric WithDeadBand(double deadBand, Metric metric) {
  metric.deadBand = deadBand;
  return metric;
}

// Numbers count from 1 while positions in the values array count from 0: "usb%d" with a count of 4
// gives usb1 to usb4, and usb1 is v[0]. Each pattern goes to snprintf through Numbered with a
// single int, so it may hold one %d and no other conversion.
std::vector<Field> NumberedFields(const char* keyPattern, const char* labelPattern, const Format* format, int count) {
  std::vector<Field> fields;
  for (int i = 1; i <= count; ++i) fields.push_back({Numbered(keyPattern, i), Numbered(labelPattern, i), format});
  return fields;
}

// Numbered fields, each one series of the metric labelled by its number.
std::vector<Field> NumberedSeries(std::vector<Field> fields, const char* name, const char* help, const char* label) {
  // The label is worked out from the position and not from the key, so the fields must arrive in
  // the order NumberedFields made them. gpo1 at position 0 gets output="1". All fields share the
  // metric's name, and only this label keeps their series apart.
  for (size_t i = 0; i < fields.size(); ++i) {
    fields[i].metrics.push_back({name, help, MetricType::kGauge, label, std::to_string(i + 1)});
  }
  return fields;
}

// A link status byte per port: detection result in bits 0-2, class in bits 4-6.
std::vector<Field> LinkFields() {
  // Each port has one field that carries the whole status byte, shown through kPoeLink. The two
  // metrics added below each take their own part of that byte, so no second read is needed.
  std::vector<Field> fields = NumberedFields("port%d-link", "Port %d Link Status", &kPoeLink, kPortCount);
  for (int i = 0; i < kPortCount; ++i) {
    const std::string port = std::to_string(i + 1);
    // Both metrics are three bits wide, one from bit 0 and one from bit 4, so each list has eight
    // places, one for each code. A byte of 0x24 gives 4 in the low bits, good, and 2 in the upper
    // ones, class-2. The class names follow the codes and not the classes, which is why class-0
    // stands at 6 and the unnamed code 5 is held by a nullptr.
    fields[i].metrics = {
        WithStates({"unknown", "short", "capacitance-too-high", "signature-too-low", "good", "signature-too-high",
                    "open-circuit", nullptr},
                   {"poe_port_detection", "Detection result of a PoE port, by state.", MetricType::kGauge, "port",
                    port, nullptr, 0, 3}),
        WithStates({"unknown", "class-1", "class-2", "class-3", "class-4", nullptr, "class-0", "over-current"},
                   {"poe_port_class", "Power class of the device on a PoE port, by state.", MetricType::kGauge,
                    "port", port, nullptr, 4, 3}),
    };
  }
  return fields;
}

std::vector<Field> AxisFields() {
  // These go with kAxes and with the values ReadAxes stores by position, so the three have to keep
  // the same order.
  const char* labels[] = {"DATAX", "DATAY", "DATAZ"};
  std::vector<Field> fields;
  for (int i = 0; i < 3; ++i) {
    // The field has no unit of its own and shows the plain register count, while the metric states
    // standard gravity as its unit. The dead band is in that unit too: 0.05 g is 12.8 counts at
    // 256 counts per g, so a change of 12 counts stays below it and one of 13 passes it.
    fields.push_back(Measured({kAxes[i], labels[i], &kNumber},
                              WithDeadBand(0.05, {"gsensor_acceleration_g",
                                                  "Acceleration along an axis of the accelerometer, in standard "
                                                  "gravity (256 counts per g).",
                                                  MetricType::kGauge, "axis", kAxes[i], &units::kStandardGravity})));
  }
  return fields;
}

// The voltages each low-voltage protection code stands for, by system: the
// controller lets the computer start above the startup voltage and shuts it
// down at the shutdown voltage.
std::vector<Metric> ProtectionMetrics() {
  // Holds only what differs between the four metrics. The type, the label's name and the unit are
  // the same for all and are filled in by the loop.
  struct Column {
    const char* name;
    const char* help;
    const char* system;
    std::vector<double> byCode;
  };
  const char* startup =
      "Startup voltage of the controller's low-voltage protection, by vehicle system (below it the computer is not "
      "started).";
  const char* shutdown =
      "Shutdown voltage of the controller's low-voltage protection, by vehicle system (at it the computer is shut "
      "down).";
  // The position in byCode is the setting's code, so one stored code gives a value in all four
  // series. Code 1 means startup at 12.0 V and shutdown at 11.0 V on a 12 V system, and 24.0 V and
  // 22.0 V on a 24 V system. Codes 2 and 3 share their startup voltage and differ only in
  // shutdown. For each code the shutdown voltage lies below the startup voltage, which a changed
  // number has to preserve.
  const Column columns[] = {
      {"low_voltage_startup_volts", startup, "12v", {11.5, 12.0, 12.5, 12.5}},
      {"low_voltage_shutdown_volts", shutdown, "12v", {10.5, 11.0, 11.0, 11.5}},
      {"low_voltage_startup_volts", startup, "24v", {23.0, 24.0, 25.0, 25.0}},
      {"low_voltage_shutdown_volts", shutdown, "24v", {21.0, 22.0, 22.0, 23.0}},
  };
  std::vector<Metric> metrics;
  for (const Column& column : columns) {
    // The two zeros are shift and bits, and zero bits means the whole value, so byCode is looked
    // up with the full setting. They have to be written because byCode comes after them in Metric.
    // Each metric name is added twice, and the system label tells the two series apart.
    metrics.push_back({column.name, column.help, MetricType::kGauge, "system", column.system, &units::kVolts, 0, 0,
                       column.byCode});
  }
  return metrics;
}

// Its hi is 0, so Used() is false. Getters and setters of such items are called with index 0 and
// ignore it.
const Index kNoIndex{};
// Modules run from 1 to 4 here, and the patterns turn module 1 into wwan1 and WWAN 1. The SIM
// calls subtract 1 before they reach the library, and their ExportCall says the same with an
// indexOffset of -1. The two must change together, or programs that follow the published call
// would address another module than this table does.
const Index kModule{1, 4, "module", "wwan%d", "WWAN %d"};
// Names for the flags at the end of a table entry, which are filled by position. kProfile comes
// first and kDisruptive second, so an entry can be marked disruptive this way only after a value
// for profile. An entry that ends with its route has both flags false.
constexpr bool kProfile = true;
constexpr bool kDisruptive = true;
// FlashWriter goes by this flag and not by the action's key, so an action that stores settings is
// found only if its entry carries it.
constexpr bool kWritesFlash = true;

// Makes the whole table for Items(). An entry fills Item by position: key, group, controller,
// summary, index, fields, getter, setter, route, then the flags, so a new member of Item belongs
// at the end. A nullptr in the getter's or setter's place marks an item that cannot be read or
// set. The lambdas capture nothing, which lets them convert to the plain Getter and Setter
// pointers; they spread v over the export's parameters. The order of entries counts as well, since
// SettingOrder starts its chains in it.
std::vector<Item> BuildItems() {
  // A value's position in v is the position of its field, and getter, setter and route must all
  // follow that. In the delay item v holds delay-off, delay-on, power-off-timer and
  // power-on-timer. The getter passes v[2], v[3], v[0], v[1], the setter v[2], v[0], v[3], v[1],
  // and the route takes slices 2, 3, 0, 1. Moving a field means changing all three. The names in
  // an ExportCall stay as they are, because they follow the export's own parameters.
  return {
      // Identity and power input
      FirmwareVersion({"mcu-version", "identity", Controller::kMainBoard, "controller firmware version", kNoIndex,
                       {{"mcu-version", "MCU Version", &kMcuVersion}},
                       {[](int, int* v) { return GetMCUVersion(v); }, {"GetMCUVersion"}}, nullptr,
                       Route(board::kGetMCUVersion)}),
      Identifies({"hw-version", "identity", Controller::kMainBoard, "board revision", kNoIndex,
                  {{"hw-version", "PCB", &kLetter}}, {[](int, int* v) { return GetHWVersion(v); }, {"GetHWVersion"}},
                  nullptr, Route(board::kGetHWVersion)}),
      Identifies({"dtp-version", "identity", Controller::kMainBoard, "controller DTP version", kNoIndex,
                  {{"dtp-version", "MCU DTP", &kNumber}},
                  {[](int, int* v) { return GetDTPVersion(v); }, {"GetDTPVersion"}}, nullptr,
                  Route(board::kGetDTPVersion)}),
      Identifies({"bl-version", "identity", Controller::kMainBoard, "controller boot-loader version", kNoIndex,
                  {{"bl-version", "MCU BL", &kNumber}}, {[](int, int* v) { return GetBLVersion(v); }, {"GetBLVersion"}},
                  nullptr, Route(board::kGetBLVersion)}),
      {"ignition", "identity", Controller::kMainBoard, "ignition line", kNoIndex,
       {Measured({"ignition", "Ignition", &kIgnition},
                 {"ignition_on", "Ignition line seen by the controller (1 on, 0 off)."})},
       {[](int, int* v) { return GetIgnitionStatus(v); }, {"GetIgnitionStatus"}}, nullptr,
       Polled("power", Route(board::kGetIgnitionStatus))},
      {"voltage", "identity", Controller::kMainBoard, "input voltage", kNoIndex,
       {Measured({"voltage", "Input Voltage", &kMillivolts},
                 WithDeadBand(0.2, {"input_voltage_volts", "Supply voltage of the vehicle."}))},
       {[](int, int* v) { return GetSupplyVoltage(v); }, {"GetSupplyVoltage"}}, nullptr,
       Polled("power", Route(board::kGetSupplyVoltage))},
      {"frequency", "identity", Controller::kMainBoard, "input frequency", kNoIndex,
       {Measured({"frequency", "Frequency-In", &kHertz},
                 WithDeadBand(1, {"input_frequency_hertz", "Input frequency."}))},
       {[](int, int* v) { return GetInputFrequency(v); }, {"GetInputFrequency"}}, nullptr,
       Polled("power", Route(board::kGetInputFrequency))},

      // Radios and slots
      {"wwan", "radios", Controller::kMainBoard, "WWAN modules and the wake-up of module 1", kNoIndex,
       {{"wwan1", "WWAN 1", &kEnable},
        {"wakeup1", "WWAN Wakeup 1", &kEnable},
        {"wwan2", "WWAN 2", &kEnable},
        {"wwan3", "WWAN 3", &kEnable},
        {"wwan4", "WWAN 4 (CN4)", &kEnable}},
       {[](int, int* v) { return GetWWANStatus(&v[0], &v[1], &v[2], &v[3], &v[4]); }, {"GetWWANStatus"}},
       {[](int, const int* v) { return SetWWANControl(v[0], v[1], v[2], v[3], v[4]); }, {"SetWWANControl"}},
       Route(switches::kGetWWANStatus), kProfile},
      {"pcie", "radios", Controller::kMainBoard, "Mini PCIe slot modes", kNoIndex,
       {{"pcie5", "PCIE5 (CN3)", &kSlotMode}, {"pcie4", "PCIE4 (CN4)", &kSlotMode}},
       {[](int, int* v) { return GetPCIE_SATA_Mode(&v[0], &v[1]); }, {"GetPCIE_SATA_Mode"}},
       {[](int, const int* v) { return SetPCIE_SATA_Mode(v[0], v[1]); }, {"SetPCIE_SATA_Mode"}},
       Route(switches::kGetPCIE_SATA_Mode),
       kProfile},
      {"wifi", "radios", Controller::kMainBoard, "WiFi module and its power", kNoIndex,
       {{"wifi", "WiFi (CN3)", &kEnable}, {"power", "WiFi Power", &kEnable}},
       {[](int, int* v) { return GetWiFiStatus(&v[0], &v[1]); }, {"GetWiFiStatus"}},
       {[](int, const int* v) { return SetWiFiControl(v[0], v[1]); }, {"SetWiFiControl"}},
       Route(switches::kGetWiFiStatus), kProfile},
      {"bt", "radios", Controller::kMainBoard, "Bluetooth module", kNoIndex, {{"bt", "BT (CN3)", &kEnable}},
       {[](int, int* v) { return GetBTStatus(v); }, {"GetBTStatus"}},
       {[](int, const int* v) { return SetBTControl(v[0]); }, {"SetBTControl"}},
       Route(switches::kGetBTStatus), kProfile},
      {"usb", "radios", Controller::kMainBoard, "USB switches", kNoIndex, NumberedFields("usb%d", "USB %d", &kEnable, 4),
       {[](int, int* v) { return GetUSBStatus(&v[0], &v[1], &v[2], &v[3]); }, {"GetUSBStatus"}},
       {[](int, const int* v) { return SetUSBControl(v[0], v[1], v[2], v[3]); }, {"SetUSBControl"}},
       Route(switches::kGetUSBStatus),
       kProfile},

      // SIM cards: the module is counted from 1 here, from 0 on the line.
      {"sim", "sim", Controller::kMainBoard, "SIM card of a WWAN module", kModule, {{"sim", "SIM Card", &kSimCard}},
       {[](int module, int* v) { return GetSIMCardStatus(module - 1, v); },
        {"GetSIMCardStatus", {"module", "sim"}, -1}},
       {[](int module, const int* v) { return SetSIMCardSelect(module - 1, v[0]); },
        {"SetSIMCardSelect", {"module", "sim"}, -1}},
       {}, kProfile},

      // GPIO
      {"gpo", "gpio", Controller::kMainBoard, "general-purpose outputs", kNoIndex,
       NumberedSeries(NumberedFields("gpo%d", "GPO%d", &kLevel, 4), "digital_output",
                      "Level of a general-purpose output (1 high, 0 low).", "output"),
       {[](int, int* v) { return GetMDOStatus(&v[0], &v[1], &v[2], &v[3]); }, {"GetMDOStatus"}},
       {[](int, const int* v) { return SetMDOControl(v[0], v[1], v[2], v[3]); }, {"SetMDOControl"}},
       Polled("io", Route(io::kGetMDOStatus)), kProfile},
      {"gpi", "gpio", Controller::kMainBoard, "general-purpose inputs", kNoIndex,
       NumberedSeries(NumberedFields("gpi%d", "GPI%d", &kLevel, 4), "digital_input",
                      "Level of a general-purpose input (1 high, 0 low).", "input"),
       {[](int, int* v) { return GetMDIStatus(&v[0], &v[1], &v[2], &v[3]); }, {"GetMDIStatus"}}, nullptr,
       Polled("io", Route(io::kGetMDIStatus))},

      {"wol", "wol", Controller::kMainBoard, "Wake on LAN", kNoIndex, {{"wol", "Wake On LAN", &kEnable}},
       {[](int, int* v) { return GetWakeOnLanStatus(v); }, {"GetWakeOnLanStatus"}},
       {[](int, const int* v) { return SetWakeOnLanControl(v[0]); }, {"SetWakeOnLanControl"}},
       Route(switches::kGetWakeOnLanStatus), kProfile},
      {"ext12v", "ext12v", Controller::kMainBoard, "external 12 V output", kNoIndex,
       {{"ext12v", "External 12V", &kEnable}},
       {[](int, int* v) { return GetExternal12VStatus(v); }, {"GetExternal12VStatus"}},
       {[](int, const int* v) { return SetExternal12VControl(v[0]); }, {"SetExternal12VControl"}},
       Route(switches::kGetExternal12VStatus),
       kProfile},

      // Watchdog: one query, two settings
      SetAfter("watchdog-timeout",
               StartsWatchdog({"watchdog", "watchdog", Controller::kMainBoard, "watchdog enable", kNoIndex,
                               {Measured({"watchdog", "WDT", &kEnable},
                                         {"watchdog_enabled", "Whether the controller's watchdog is enabled (1) or not (0)."})},
                               {[](int, int* v) {
                                  // One query answers for both watchdog items. This one has a
                                  // single field, so v has room for the enable only, and the
                                  // time-out goes into a local that is dropped. The route makes
                                  // the same choice by taking slice 0, while the ExportCall still
                                  // names both values, since the export returns both.
                                  int timeout = 0;
                                  return GetWatchdogConfig(v, &timeout);
                                },
                                {"GetWatchdogConfig", {"watchdog", "timeout"}}},
                               {[](int, const int* v) { return SetWatchdogControl(v[0]); }, {"SetWatchdogControl"}},
                               Polled("config", Route(rows::watchdog::kGetWatchdogConfig, {0})), kProfile,
                               kDisruptive})),
      {"watchdog-timeout", "watchdog", Controller::kMainBoard, "watchdog time-out in seconds", kNoIndex,
       {Measured({"timeout", "Time out", &kWatchdogTimeout},
                 {"watchdog_timeout_seconds", "Time-out of the controller's watchdog."})},
       {[](int, int* v) {
          // The mirror image of the watchdog item's getter: the enable is dropped and v receives
          // the time-out. The two are separate items because the library sets each with its own
          // export. Although watchdog stands earlier in the table, its setAfter places it right
          // behind this item in a profile, so the time-out is in force before the watchdog is
          // enabled.
          int enable = 0;
          return GetWatchdogConfig(&enable, v);
        },
        {"GetWatchdogConfig", {"watchdog", "timeout"}}},
       {[](int, const int* v) { return SetWatchdogTimer(v[0]); }, {"SetWatchdogTimer"}},
       Polled("config", Route(rows::watchdog::kGetWatchdogConfig, {1})),
       kProfile, kDisruptive},

      {"led", "led", Controller::kMainBoard, "programmable LEDs", kNoIndex,
       NumberedFields("led%d", "Programmable LED%d", &kLed, 4),
       {[](int, int* v) { return GetProgramLEDStatus(&v[0], &v[1], &v[2], &v[3]); }, {"GetProgramLEDStatus"}},
       {[](int, const int* v) { return SetProgramLEDControl(v[0], v[1], v[2], v[3]); }, {"SetProgramLEDControl"}},
       Route(switches::kGetProgramLEDStatus), kProfile},
      {"gps", "gps", Controller::kMainBoard, "GPS module", kNoIndex, {{"gps", "GPS", &kEnable}},
       {[](int, int* v) { return GetGPSStatus(v); }, {"GetGPSStatus"}},
       {[](int, const int* v) { return SetGPSControl(v[0]); }, {"SetGPSControl"}},
       Route(switches::kGetGPSStatus), kProfile},

      // Power management
      {"low-voltage", "power", Controller::kMainBoard,
       "low battery voltage protection: startup/shutdown voltages for 12 V and 24 V", kNoIndex,
       {{"low-voltage", "Voltage Level", &kVoltagePair, nullptr, ProtectionMetrics()}},
       {[](int, int* v) { return GetStartupShutdownOption(v); }, {"GetStartupShutdownOption"}},
       {[](int, const int* v) { return SetStartupShutdownOption(v[0]); }, {"SetStartupShutdownOption"}},
       Polled("power", Route(power::kGetStartupShutdownOption)), kProfile, kDisruptive},
      {"power-type", "power", Controller::kMainBoard, "power type", kNoIndex,
       {Measured({"power-type", "Power Type", &kPowerType},
                 WithStates({"9-36v", "reserved", "24v", "12v"},
                            {"power_type", "Power input type the controller is set to, by state."}))},
       {[](int, int* v) { return GetPowerType(v); }, {"GetPowerType"}}, nullptr,
       Polled("config", Route(board::kGetPowerType))},
      // The query returns both timer codes before the enables.
      {"delay", "power", Controller::kMainBoard, "delayed power-off and power-on", kNoIndex,
       {{"delay-off", "Delay Off", &kEnable},
        {"delay-on", "Delay On", &kEnable},
        {"power-off-timer", "Power Off Timer", &kDelayOff},
        {"power-on-timer", "Power On Timer", &kDelayOn}},
       {[](int, int* v) { return GetDelayTimeOption(&v[2], &v[3], &v[0], &v[1]); },
        {"GetDelayTimeOption", {"power-off-timer", "power-on-timer", "delay-off", "delay-on"}}},
       {[](int, const int* v) { return SetDelayTimeOption(v[2], v[0], v[3], v[1]); },
        {"SetDelayTimeOption", {"power-off-timer", "delay-off", "power-on-timer", "delay-on"}}},
       Route(power::kGetDelayTimeOption, {2, 3, 0, 1}), kProfile, kDisruptive},

      // RTC wake-up
      SetAfter("alarm", {"rtc-wakeup", "rtc", Controller::kMainBoard, "RTC wake-up function", kNoIndex,
                         {{"function", "Function", &kEnable}},
                         {[](int, int* v) { return GetRTCStatus(v); }, {"GetRTCStatus"}},
                         {[](int, const int* v) { return SetRTCControl(v[0]); }, {"SetRTCControl"}},
                         Route(power::kGetRTCStatus), kProfile}),
      {"alarm", "rtc", Controller::kMainBoard, "RTC wake-up time (setting it first sets the controller's clock)",
       kNoIndex, {{"hour", "Hour", &kHour}, {"min", "Min", &kMinute}, {"sec", "Sec", &kMinute}},
       {[](int, int* v) { return GetAlarmTimer(&v[0], &v[1], &v[2]); }, {"GetAlarmTimer"}},
       {SetWakeUpTime, {"SetAlarmTimer", {}, 0, true}},
       Route(power::kGetAlarmTimer),
       kProfile},
      {"rtc-time", "rtc", Controller::kMainBoard, "the controller's clock", kNoIndex,
       {{"hour", "Hour", &kHour}, {"min", "Min", &kMinute}, {"sec", "Sec", &kMinute}}, nullptr,
       {[](int, const int* v) { return SetRTCTimer(v[0], v[1], v[2]); }, {"SetRTCTimer"}}},

      // G-sensor
      {"axes", "gsensor", Controller::kMainBoard, "G-sensor acceleration axes", kNoIndex, AxisFields(),
       {ReadAxes, {"GetGsensorData"}},
       nullptr, Polled("gsensor", AxesRoute())},

      // Battery module
      FirmwareVersion({"battery.mcu-version", "battery", Controller::kBatteryModule, "module firmware version",
                       kNoIndex, {{"mcu-version", "MCU Version", &kBatteryMcuVersion}},
                       {[](int, int* v) { return ExBat_GetMCUVersion(v); }, {"ExBat_GetMCUVersion"}}, nullptr,
                       Route(battery::kGetMCUVersion)}),
      Identifies({"battery.hw-version", "battery", Controller::kBatteryModule, "module hardware version", kNoIndex,
                  {{"hw-version", "HW Version", &kLetter}},
                  {[](int, int* v) { return ExBat_GetHWVersion(v); }, {"ExBat_GetHWVersion"}}, nullptr,
                  Route(battery::kGetHWVersion)}),
      Identifies({"battery.dtp-version", "battery", Controller::kBatteryModule, "module DTP version", kNoIndex,
                  {{"dtp-version", "DTP Version", &kNumber}},
                  {[](int, int* v) { return ExBat_GetDTPVersion(v); }, {"ExBat_GetDTPVersion"}}, nullptr,
                  Route(battery::kGetDTPVersion)}),
      Identifies({"battery.bl-version", "battery", Controller::kBatteryModule, "module boot-loader version",
                  kNoIndex, {{"bl-version", "BL Version", &kNumber}},
                  {[](int, int* v) { return ExBat_GetBLVersion(v); }, {"ExBat_GetBLVersion"}}, nullptr,
                  Route(battery::kGetBLVersion)}),
      {"battery.ignition", "battery", Controller::kBatteryModule, "ignition as the module sees it", kNoIndex,
       {Measured({"ignition", "Ignition", &kIgnition},
                 {"battery_module_ignition_on", "Ignition line seen by the battery module (1 on, 0 off)."})},
       {[](int, int* v) { return ExBat_GetIgnitionStatus(v); }, {"ExBat_GetIgnitionStatus"}}, nullptr,
       Polled("battery", Route(battery::kGetIgnitionStatus))},
      {"battery.voltage", "battery", Controller::kBatteryModule, "module input voltage", kNoIndex,
       {Measured({"voltage", "Input Voltage", &kMillivolts},
                 WithDeadBand(0.2, {"battery_module_input_voltage_volts", "Supply voltage at the battery module."}))},
       {[](int, int* v) { return ExBat_GetSupplyVoltage(v); }, {"ExBat_GetSupplyVoltage"}},
       nullptr, Polled("battery", Route(battery::kGetSupplyVoltage))},
      {"battery.threshold", "battery", Controller::kBatteryModule, "threshold setting: high/low for 12 V and 24 V",
       kNoIndex, {{"threshold", "Threshold Setting", &kBatteryThreshold}},
       {[](int, int* v) { return ExBat_GetPowerRange(v); }, {"ExBat_GetPowerRange"}}, nullptr,
       Route(battery::kGetPowerRange)},
      {"battery.power-mode", "battery", Controller::kBatteryModule, "battery power mode", kNoIndex,
       {{"power-mode", "Battery Power Mode", &kBatteryPowerMode}},
       {[](int, int* v) { return ExBat_GetPowerType(v); }, {"ExBat_GetPowerType"}}, nullptr,
       Route(battery::kGetPowerType)},
      {"battery.mdo", "battery", Controller::kBatteryModule, "module digital outputs", kNoIndex,
       {{"mdo1", "MDO 1", &kBatteryLevel}, {"mdo2", "MDO 2", &kBatteryLevel}},
       {[](int, int* v) { return ExBat_GetMDOStatus(&v[0], &v[1]); }, {"ExBat_GetMDOStatus"}},
       {[](int, const int* v) { return ExBat_SetMDOControl(v[0], v[1]); }, {"ExBat_SetMDOControl"}},
       Route(battery::kGetMDOStatus), kProfile},
      {"battery.status", "battery", Controller::kBatteryModule, "backup battery status", kNoIndex,
       {Measured({"status", "Status", &kBatteryStatus},
                 WithStates({"not-available", "charged", "charging", "discharging", "stopped", "idle"},
                            {"battery_status", "Backup battery status, by state."}))},
       {[](int, int* v) { return ExBat_GetBackupBatteryStatus(v); }, {"ExBat_GetBackupBatteryStatus"}}, nullptr,
       Polled("battery", Route(battery::kGetBackupBatteryStatus))},
      {"battery.battery-voltage", "battery", Controller::kBatteryModule, "smart battery voltage", kNoIndex,
       {Measured({"battery-voltage", "Voltage", &kMillivolts},
                 WithDeadBand(0.05, {"battery_voltage_volts", "Voltage of the battery module's smart battery."}))},
       {[](int, int* v) { return ExBat_GetSmartBatteryVoltage(v); }, {"ExBat_GetSmartBatteryVoltage"}}, nullptr,
       Polled("battery", Route(battery::kGetSmartBatteryVoltage))},
      {"battery.temperature", "battery", Controller::kBatteryModule, "smart battery temperature", kNoIndex,
       {Measured({"temperature", "Temperature", &kCelsius},
                 WithDeadBand(1, {"battery_temperature_celsius",
                                  "Temperature of the battery module's smart battery."}))},
       {[](int, int* v) { return ExBat_GetSmartBatteryTemperature(v); }, {"ExBat_GetSmartBatteryTemperature"}}, nullptr,
       Polled("battery", Route(battery::kGetSmartBatteryTemperature))},
      {"battery.capacity", "battery", Controller::kBatteryModule, "smart battery capacity", kNoIndex,
       {Measured({"capacity", "Capacity", &kPercent},
                 WithDeadBand(0.01, {"battery_capacity_ratio", "Remaining capacity of the smart battery (1 = full).",
                                     MetricType::kGauge, nullptr, {}, &units::kRatio}))},
       {[](int, int* v) { return ExBat_GetSmartBatteryCapacity(v); }, {"ExBat_GetSmartBatteryCapacity"}}, nullptr,
       Polled("battery", Route(battery::kGetSmartBatteryCapacity))},
      {"battery.current", "battery", Controller::kBatteryModule, "smart battery current", kNoIndex,
       {Measured({"current", "Current", &kMilliamps},
                 WithDeadBand(0.05, {"battery_current_amperes",
                                     "Current of the smart battery (negative: discharging).", MetricType::kGauge,
                                     nullptr, {}, &units::kAmperes}))},
       {[](int, int* v) { return ExBat_GetSmartBatteryCurrent(v); }, {"ExBat_GetSmartBatteryCurrent"}}, nullptr,
       Polled("battery", Route(battery::kGetSmartBatteryCurrent))},
      {"battery.smart-status", "battery", Controller::kBatteryModule, "smart battery status word", kNoIndex,
       {{"smart-status", "Smart Battery Status", &kNumber}},
       {[](int, int* v) { return ExBat_GetSmartBatteryStatus(v); }, {"ExBat_GetSmartBatteryStatus"}}, nullptr,
       Route(battery::kGetSmartBatteryStatus)},
      {"battery.thresholds", "battery", Controller::kBatteryModule, "smart battery thresholds", kNoIndex,
       {{"threshold1", "Threshold 1", &kMillivolts}, {"threshold2", "Threshold 2", &kMillivolts}},
       {[](int, int* v) { return ExBat_GetThresholdSetting(&v[0], &v[1]); }, {"ExBat_GetThresholdSetting"}}, nullptr,
       Route(battery::kGetThresholdSetting)},
      {"battery.delay", "battery", Controller::kBatteryModule, "shutdown delay time", kNoIndex,
       {Measured({"delay", "Delay Time", &kBatteryDelay},
                 {"battery_module_shutdown_delay_seconds",
                  "Shutdown delay the battery module is set to (how long it keeps the computer up after the "
                  "ignition goes off).",
                  MetricType::kGauge, nullptr, {}, &units::kSeconds, 0, 0, {300, 600, 900, 1200, 1800, 2700}})},
       {[](int, int* v) { return ExBat_GetDelayTimeStatus(v); }, {"ExBat_GetDelayTimeStatus"}},
       {[](int, const int* v) { return ExBat_SetDelayTimeControl(v[0]); }, {"ExBat_SetDelayTimeControl"}},
       Polled("battery", Route(battery::kGetDelayTimeStatus)),
       kProfile, kDisruptive},
      {"battery.delay-counting", "battery", Controller::kBatteryModule, "shutdown delay count-down", kNoIndex,
       {Measured({"delay-counting", "Delay Time Counting", &kSeconds},
                 {"battery_module_shutdown_countdown_seconds",
                  "Seconds the battery module's shutdown delay has left (it counts down while the ignition is off)."})},
       {[](int, int* v) { return ExBat_GetDelayTimeNow(v); }, {"ExBat_GetDelayTimeNow"}}, nullptr,
       Polled("battery", Route(battery::kGetDelayTimeNow))},

      // PoE ports
      {"poe.port", "poe", Controller::kPse, "power of a PoE port", {1, 4, "port", "port%d-power", "Port %d Power"},
       {Measured({"power", "Power", &kPortPower},
                 {"poe_port_powered", "PoE port switched on (1) or off (0).", MetricType::kGauge, "port"})},
       {ReadPortPower, {"GetPOEStatus"}},
       {SwitchPort,
        {"SetPortPowerControl", {"port", "power"}, 0, false, static_cast<int>(kPortSwitchSettle.count())}},
       Polled("poe", PortBits(rows::poe::kGetPOEStatus)), kProfile},
      {"poe.output", "poe", Controller::kPse, "output power of a PoE port in watts",
       {1, 4, "port", "port%d-output", "Port %d Output (Watt)"},
       {Measured({"output", "Output (Watt)", &kNumber, &units::kWatts},
                 WithDeadBand(0.5, {"poe_port_power_watts", "Output power of a PoE port.", MetricType::kGauge,
                                    "port"}))},
       {[](int port, int* v) { return GetPortPowerConsumption(port, v); },
        {"GetPortPowerConsumption", {"port", "output"}}},
       nullptr,
       Polled("poe", Route(rows::poe::kGetPortPowerConsumption))},
      {"poe.link", "poe", Controller::kPse, "link status of the PoE ports", kNoIndex, LinkFields(),
       {ReadLinks, {"GetAllPortLinkStatus"}},
       nullptr,
       Polled("poe", Route(rows::poe::kGetAllPortLinkStatus))},
      {"poe.total", "poe", Controller::kPse, "total output power in watts", kNoIndex,
       {Measured({"total", "Total Output (W)", &kNumber, &units::kWatts},
                 WithDeadBand(0.5, {"poe_power_watts", "Total output power of the PoE ports."}))},
       {[](int, int* v) { return GetTotalConsumption(v); }, {"GetTotalConsumption"}}, nullptr,
       Polled("poe", Route(rows::poe::kGetTotalConsumption))},
      FirmwareVersion({"poe.version", "poe", Controller::kPse, "PSE firmware version", kNoIndex,
                       {{"version", "PSE FW Version", &kNumber}},
                       {[](int, int* v) { return GetPSEFWVersion(v); }, {"GetPSEFWVersion"}}, nullptr,
                       Route(rows::poe::kGetPSEFWVersion)}),
      {"poe.temperature", "poe", Controller::kPse, "PSE temperature", kNoIndex,
       {Measured({"temperature", "PSE Temperature", &kNumber, &units::kCelsius},
                 WithDeadBand(1, {"pse_temperature_celsius", "Temperature of the PoE power-sourcing controller."}))},
       {[](int, int* v) { return GetPSETemperature(v); }, {"GetPSETemperature"}}, nullptr,
       Polled("poe", Route(rows::poe::kGetPSETemperature))},
  };
}

}  // namespace

const std::vector<Item>& Items() {
  // Built at the first call and shared from then on; the language makes sure that this happens
  // once even if several threads arrive together. The vector is const, so the pointers that Find
  // and SettingOrder take into it hold until it is destroyed at program exit. BuildItems must not
  // call Items(), or anything that does, because entering the initialisation of a static again
  // from within itself is undefined.
  static const std::vector<Item> items = BuildItems();
  return items;
}

const std::vector<Group>& Groups() {
  // An item refers to its group by the id's text, and nothing in these tables checks the match, so
  // a new group has to be added here as well as in its items. The groups stand in the order in
  // which BuildItems first uses them.
  static const std::vector<Group> groups = {
      {"identity", "System Information"}, {"radios", "Radios and Slots"},
      {"sim", "SIM Card"},                {"gpio", "GPIO"},
      {"wol", "Wake On LAN"},             {"ext12v", "External 12V"},
      {"watchdog", "WDT"},                {"led", "Programmable LED"},
      {"gps", "GPS"},                     {"power", "Power Management"},
      {"rtc", "RTC Wake Up Timer"},       {"gsensor", "G-Sensor"},
      {"battery", "Battery"},             {"poe", "PoE"},
  };
  return groups;
}

const std::vector<Action>& Actions() {
  // Each run is the library's export itself, without a wrapper, and exportName repeats its name as
  // text, so the two have to be changed together. FlashWriter returns save for the main board and
  // battery.save for the battery module. No action here belongs to the PSE, so for that controller
  // it returns null, which callers must expect. load-default leaves writesFlash false and is
  // therefore never picked as the action that stores settings.
  static const std::vector<Action> actions = {
      {"save", "store the controller's settings in its flash", Controller::kMainBoard, SetFlashUpdate,
       "SetFlashUpdate", kWritesFlash},
      {"load-default", "return the controller's settings to their defaults", Controller::kMainBoard,
       SetLoadDefault, "SetLoadDefault"},
      {"battery.save", "store the battery module's settings in its flash", Controller::kBatteryModule,
       ExBat_SetFlashUpdate, "ExBat_SetFlashUpdate", kWritesFlash},
  };
  return actions;
}

}  // namespace kavrel::catalogue
