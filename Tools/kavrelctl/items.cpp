// SPDX-License-Identifier: MIT
#include "items.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <thread>

#include "Kavrel.h"
#include "suggest.h"

namespace kavrelctl {

namespace {

using namespace formats;

// G-sensor registers 50..55: X, Y and Z, each a signed 16-bit value, low byte first.
constexpr int kAxesRegister = 50;
constexpr int kAxesBytes = 6;
// The PSE takes a moment to switch a port; reading it at once shows the old state.
constexpr auto kPortSwitchSettle = std::chrono::milliseconds(100);

int ReadAxes(int, int* v) {
  unsigned char bytes[kAxesBytes] = {};
  const int result = GetGsensorData(kAxesRegister, bytes, kAxesBytes);
  if (result != RESULT_OK) return result;
  for (int axis = 0; axis < 3; ++axis) {
    v[axis] = static_cast<int16_t>(bytes[2 * axis] | bytes[2 * axis + 1] << 8);
  }
  return result;
}

int ReadPortPower(int port, int* v) {
  unsigned char status = 0;
  const int result = GetPOEStatus(&status);
  if (result == RESULT_OK) v[0] = (status >> (port - 1)) & 1;
  return result;
}

int SwitchPort(int port, const int* v) {
  const int result = SetPortPowerControl(port, v[0]);
  if (result == RESULT_OK) std::this_thread::sleep_for(kPortSwitchSettle);
  return result;
}

int ReadLinks(int, int* v) {
  unsigned char status[4] = {};
  const int result = GetAllPortLinkStatus(status);
  if (result == RESULT_OK) std::copy(status, status + 4, v);
  return result;
}

// The wake-up time is compared with the controller's clock, so the clock is
// set from the computer's first, as the configuration utility does.
int SetWakeUpTime(int, const int* v) {
  const int result = SetControllerClockToLocalTime();
  return result == RESULT_OK ? SetAlarmTimer(v[0], v[1], v[2]) : result;
}

std::vector<Field> NumberedFields(const char* keyPattern, const char* labelPattern, const Format* format, int count);

const Index kNoIndex{};
const Index kModule{1, 4, "module", "wwan%d", "WWAN %d"};

std::vector<Item> BuildItems() {
  return {
      // Identity and power input
      {"mcu-version", "identity", Device::kMainBoard, "controller firmware version", kNoIndex,
       {{"mcu-version", "MCU Version", &kMcuVersion}}, [](int, int* v) { return GetMCUVersion(v); }, nullptr},
      {"hw-version", "identity", Device::kMainBoard, "board revision", kNoIndex,
       {{"hw-version", "PCB", &kLetter}}, [](int, int* v) { return GetHWVersion(v); }, nullptr},
      {"dtp-version", "identity", Device::kMainBoard, "controller DTP version", kNoIndex,
       {{"dtp-version", "MCU DTP", &kNumber}}, [](int, int* v) { return GetDTPVersion(v); }, nullptr},
      {"bl-version", "identity", Device::kMainBoard, "controller boot-loader version", kNoIndex,
       {{"bl-version", "MCU BL", &kNumber}}, [](int, int* v) { return GetBLVersion(v); }, nullptr},
      {"ignition", "identity", Device::kMainBoard, "ignition line", kNoIndex,
       {{"ignition", "Ignition", &kIgnition}}, [](int, int* v) { return GetIgnitionStatus(v); }, nullptr},
      {"voltage", "identity", Device::kMainBoard, "input voltage", kNoIndex,
       {{"voltage", "Input Voltage", &kMillivolts}}, [](int, int* v) { return GetSupplyVoltage(v); }, nullptr},
      {"frequency", "identity", Device::kMainBoard, "input frequency", kNoIndex,
       {{"frequency", "Frequency-In", &kHertz}}, [](int, int* v) { return GetInputFrequency(v); }, nullptr},

      // Radios and slots
      {"wwan", "radios", Device::kMainBoard, "WWAN modules and the wake-up of module 1", kNoIndex,
       {{"wwan1", "WWAN 1", &kEnable},
        {"wakeup1", "WWAN Wakeup 1", &kEnable},
        {"wwan2", "WWAN 2", &kEnable},
        {"wwan3", "WWAN 3", &kEnable},
        {"wwan4", "WWAN 4 (CN4)", &kEnable}},
       [](int, int* v) { return GetWWANStatus(&v[0], &v[1], &v[2], &v[3], &v[4]); },
       [](int, const int* v) { return SetWWANControl(v[0], v[1], v[2], v[3], v[4]); }},
      {"pcie", "radios", Device::kMainBoard, "Mini PCIe slot modes", kNoIndex,
       {{"pcie5", "PCIE5 (CN3)", &kSlotMode}, {"pcie4", "PCIE4 (CN4)", &kSlotMode}},
       [](int, int* v) { return GetPCIE_SATA_Mode(&v[0], &v[1]); },
       [](int, const int* v) { return SetPCIE_SATA_Mode(v[0], v[1]); }},
      {"wifi", "radios", Device::kMainBoard, "WiFi module and its power", kNoIndex,
       {{"wifi", "WiFi (CN3)", &kEnable}, {"power", "WiFi Power", &kEnable}},
       [](int, int* v) { return GetWiFiStatus(&v[0], &v[1]); },
       [](int, const int* v) { return SetWiFiControl(v[0], v[1]); }},
      {"bt", "radios", Device::kMainBoard, "Bluetooth module", kNoIndex, {{"bt", "BT (CN3)", &kEnable}},
       [](int, int* v) { return GetBTStatus(v); }, [](int, const int* v) { return SetBTControl(v[0]); }},
      {"usb", "radios", Device::kMainBoard, "USB switches", kNoIndex, NumberedFields("usb%d", "USB %d", &kEnable, 4),
       [](int, int* v) { return GetUSBStatus(&v[0], &v[1], &v[2], &v[3]); },
       [](int, const int* v) { return SetUSBControl(v[0], v[1], v[2], v[3]); }},

      // SIM cards
      {"sim", "sim", Device::kMainBoard, "SIM card of a WWAN module", kModule, {{"sim", "SIM Card", &kSimCard}},
       [](int module, int* v) { return GetSIMCardStatus(module - 1, v); },
       [](int module, const int* v) { return SetSIMCardSelect(module - 1, v[0]); }},

      // GPIO
      {"gpo", "gpio", Device::kMainBoard, "general-purpose outputs", kNoIndex,
       NumberedFields("gpo%d", "GPO%d", &kLevel, 4), [](int, int* v) { return GetMDOStatus(&v[0], &v[1], &v[2], &v[3]); },
       [](int, const int* v) { return SetMDOControl(v[0], v[1], v[2], v[3]); }},
      {"gpi", "gpio", Device::kMainBoard, "general-purpose inputs", kNoIndex, NumberedFields("gpi%d", "GPI%d", &kLevel, 4),
       [](int, int* v) { return GetMDIStatus(&v[0], &v[1], &v[2], &v[3]); }, nullptr},

      {"wol", "wol", Device::kMainBoard, "Wake on LAN", kNoIndex, {{"wol", "Wake On LAN", &kEnable}},
       [](int, int* v) { return GetWakeOnLanStatus(v); },
       [](int, const int* v) { return SetWakeOnLanControl(v[0]); }},
      {"ext12v", "ext12v", Device::kMainBoard, "external 12 V output", kNoIndex,
       {{"ext12v", "External 12V", &kEnable}}, [](int, int* v) { return GetExternal12VStatus(v); },
       [](int, const int* v) { return SetExternal12VControl(v[0]); }},

      // Watchdog: one query, two settings
      {"watchdog", "watchdog", Device::kMainBoard, "watchdog enable", kNoIndex, {{"watchdog", "WDT", &kEnable}},
       [](int, int* v) {
         int timeout = 0;
         return GetWatchdogConfig(v, &timeout);
       },
       [](int, const int* v) { return SetWatchdogControl(v[0]); }},
      {"watchdog-timeout", "watchdog", Device::kMainBoard, "watchdog time-out in seconds", kNoIndex,
       {{"timeout", "Time out", &kWatchdogTimeout}},
       [](int, int* v) {
         int enable = 0;
         return GetWatchdogConfig(&enable, v);
       },
       [](int, const int* v) { return SetWatchdogTimer(v[0]); }},

      {"led", "led", Device::kMainBoard, "programmable LEDs", kNoIndex,
       NumberedFields("led%d", "Programmable LED%d", &kLed, 4),
       [](int, int* v) { return GetProgramLEDStatus(&v[0], &v[1], &v[2], &v[3]); },
       [](int, const int* v) { return SetProgramLEDControl(v[0], v[1], v[2], v[3]); }},
      {"gps", "gps", Device::kMainBoard, "GPS module", kNoIndex, {{"gps", "GPS", &kEnable}},
       [](int, int* v) { return GetGPSStatus(v); }, [](int, const int* v) { return SetGPSControl(v[0]); }},

      // Power management
      {"low-voltage", "power", Device::kMainBoard,
       "low battery voltage protection: startup/shutdown voltages for 12 V and 24 V", kNoIndex,
       {{"low-voltage", "Voltage Level", &kVoltagePair}},
       [](int, int* v) { return GetStartupShutdownOption(v); },
       [](int, const int* v) { return SetStartupShutdownOption(v[0]); }},
      {"power-type", "power", Device::kMainBoard, "power type", kNoIndex,
       {{"power-type", "Power Type", &kPowerType}}, [](int, int* v) { return GetPowerType(v); }, nullptr},
      {"delay", "power", Device::kMainBoard, "delayed power-off and power-on", kNoIndex,
       {{"delay-off", "Delay Off", &kEnable},
        {"delay-on", "Delay On", &kEnable},
        {"power-off-timer", "Power Off Timer", &kDelayOff},
        {"power-on-timer", "Power On Timer", &kDelayOn}},
       [](int, int* v) { return GetDelayTimeOption(&v[2], &v[3], &v[0], &v[1]); },
       [](int, const int* v) { return SetDelayTimeOption(v[2], v[0], v[3], v[1]); }},

      // RTC wake-up
      {"rtc-wakeup", "rtc", Device::kMainBoard, "RTC wake-up function", kNoIndex,
       {{"function", "Function", &kEnable}}, [](int, int* v) { return GetRTCStatus(v); },
       [](int, const int* v) { return SetRTCControl(v[0]); }},
      {"alarm", "rtc", Device::kMainBoard, "RTC wake-up time (setting it first sets the controller's clock)",
       kNoIndex, {{"hour", "Hour", &kHour}, {"min", "Min", &kMinute}, {"sec", "Sec", &kMinute}},
       [](int, int* v) { return GetAlarmTimer(&v[0], &v[1], &v[2]); }, SetWakeUpTime},
      {"rtc-time", "rtc", Device::kMainBoard, "the controller's clock", kNoIndex,
       {{"hour", "Hour", &kHour}, {"min", "Min", &kMinute}, {"sec", "Sec", &kMinute}}, nullptr,
       [](int, const int* v) { return SetRTCTimer(v[0], v[1], v[2]); }},

      // G-sensor
      {"axes", "gsensor", Device::kMainBoard, "G-sensor acceleration axes", kNoIndex,
       {{"x", "DATAX", &kNumber}, {"y", "DATAY", &kNumber}, {"z", "DATAZ", &kNumber}}, ReadAxes, nullptr},

      // Battery module
      {"battery.mcu-version", "battery", Device::kBattery, "module firmware version", kNoIndex,
       {{"mcu-version", "MCU Version", &kBatteryMcuVersion}},
       [](int, int* v) { return ExBat_GetMCUVersion(v); }, nullptr},
      {"battery.hw-version", "battery", Device::kBattery, "module hardware version", kNoIndex,
       {{"hw-version", "HW Version", &kLetter}}, [](int, int* v) { return ExBat_GetHWVersion(v); }, nullptr},
      {"battery.dtp-version", "battery", Device::kBattery, "module DTP version", kNoIndex,
       {{"dtp-version", "DTP Version", &kNumber}}, [](int, int* v) { return ExBat_GetDTPVersion(v); }, nullptr},
      {"battery.bl-version", "battery", Device::kBattery, "module boot-loader version", kNoIndex,
       {{"bl-version", "BL Version", &kNumber}}, [](int, int* v) { return ExBat_GetBLVersion(v); }, nullptr},
      {"battery.ignition", "battery", Device::kBattery, "ignition as the module sees it", kNoIndex,
       {{"ignition", "Ignition", &kIgnition}}, [](int, int* v) { return ExBat_GetIgnitionStatus(v); }, nullptr},
      {"battery.voltage", "battery", Device::kBattery, "module input voltage", kNoIndex,
       {{"voltage", "Input Voltage", &kMillivolts}}, [](int, int* v) { return ExBat_GetSupplyVoltage(v); },
       nullptr},
      {"battery.threshold", "battery", Device::kBattery, "threshold setting: high/low for 12 V and 24 V", kNoIndex,
       {{"threshold", "Threshold Setting", &kBatteryThreshold}},
       [](int, int* v) { return ExBat_GetPowerRange(v); }, nullptr},
      {"battery.power-mode", "battery", Device::kBattery, "battery power mode", kNoIndex,
       {{"power-mode", "Battery Power Mode", &kBatteryPowerMode}},
       [](int, int* v) { return ExBat_GetPowerType(v); }, nullptr},
      {"battery.mdo", "battery", Device::kBattery, "module digital outputs", kNoIndex,
       {{"mdo1", "MDO 1", &kBatteryLevel}, {"mdo2", "MDO 2", &kBatteryLevel}},
       [](int, int* v) { return ExBat_GetMDOStatus(&v[0], &v[1]); },
       [](int, const int* v) { return ExBat_SetMDOControl(v[0], v[1]); }},
      {"battery.status", "battery", Device::kBattery, "backup battery status", kNoIndex,
       {{"status", "Status", &kBatteryStatus}}, [](int, int* v) { return ExBat_GetBackupBatteryStatus(v); },
       nullptr},
      {"battery.battery-voltage", "battery", Device::kBattery, "smart battery voltage",
       kNoIndex, {{"battery-voltage", "Voltage", &kMillivolts}},
       [](int, int* v) { return ExBat_GetSmartBatteryVoltage(v); }, nullptr},
      {"battery.temperature", "battery", Device::kBattery, "smart battery temperature", kNoIndex,
       {{"temperature", "Temperature", &kCelsius}},
       [](int, int* v) { return ExBat_GetSmartBatteryTemperature(v); }, nullptr},
      {"battery.capacity", "battery", Device::kBattery, "smart battery capacity", kNoIndex,
       {{"capacity", "Capacity", &kPercent}}, [](int, int* v) { return ExBat_GetSmartBatteryCapacity(v); },
       nullptr},
      {"battery.current", "battery", Device::kBattery, "smart battery current", kNoIndex,
       {{"current", "Current", &kMilliamps}}, [](int, int* v) { return ExBat_GetSmartBatteryCurrent(v); },
       nullptr},
      {"battery.smart-status", "battery", Device::kBattery, "smart battery status word", kNoIndex,
       {{"smart-status", "Smart Battery Status", &kNumber}},
       [](int, int* v) { return ExBat_GetSmartBatteryStatus(v); }, nullptr},
      {"battery.thresholds", "battery", Device::kBattery, "smart battery thresholds",
       kNoIndex, {{"threshold1", "Threshold 1", &kMillivolts}, {"threshold2", "Threshold 2", &kMillivolts}},
       [](int, int* v) { return ExBat_GetThresholdSetting(&v[0], &v[1]); }, nullptr},
      {"battery.delay", "battery", Device::kBattery, "shutdown delay time", kNoIndex,
       {{"delay", "Delay Time", &kBatteryDelay}}, [](int, int* v) { return ExBat_GetDelayTimeStatus(v); },
       [](int, const int* v) { return ExBat_SetDelayTimeControl(v[0]); }},
      {"battery.delay-counting", "battery", Device::kBattery, "shutdown delay count-down", kNoIndex,
       {{"delay-counting", "Delay Time Counting", &kSeconds}},
       [](int, int* v) { return ExBat_GetDelayTimeNow(v); }, nullptr},

      // PoE ports
      {"poe.port", "poe", Device::kPse, "power of a PoE port", {1, 4, "port", "port%d-power", "Port %d Power"},
       {{"power", "Power", &kPortPower}}, ReadPortPower, SwitchPort},
      {"poe.output", "poe", Device::kPse, "output power of a PoE port in watts",
       {1, 4, "port", "port%d-output", "Port %d Output (Watt)"}, {{"output", "Output (Watt)", &kNumber, &units::kWatts}},
       [](int port, int* v) { return GetPortPowerConsumption(port, v); }, nullptr},
      {"poe.link", "poe", Device::kPse, "link status of the PoE ports", kNoIndex,
       NumberedFields("port%d-link", "Port %d Link Status", &kPoeLink, 4), ReadLinks, nullptr},
      {"poe.total", "poe", Device::kPse, "total output power in watts", kNoIndex,
       {{"total", "Total Output (W)", &kNumber, &units::kWatts}}, [](int, int* v) { return GetTotalConsumption(v); }, nullptr},
      {"poe.version", "poe", Device::kPse, "PSE firmware version", kNoIndex,
       {{"version", "PSE FW Version", &kNumber}}, [](int, int* v) { return GetPSEFWVersion(v); }, nullptr},
      {"poe.temperature", "poe", Device::kPse, "PSE temperature", kNoIndex,
       {{"temperature", "PSE Temperature", &kNumber, &units::kCelsius}}, [](int, int* v) { return GetPSETemperature(v); },
       nullptr},
  };
}

std::vector<Field> NumberedFields(const char* keyPattern, const char* labelPattern, const Format* format, int count) {
  std::vector<Field> fields;
  for (int i = 1; i <= count; ++i) fields.push_back({Numbered(keyPattern, i), Numbered(labelPattern, i), format});
  return fields;
}

}  // namespace

std::string Numbered(const char* pattern, int number) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, number);
  return text;
}

std::string Index::Key(int i) const { return Numbered(key, i); }
std::string Index::Label(int i) const { return Numbered(label, i); }

int SetControllerClockToLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return SetRTCTimer(local.tm_hour, local.tm_min, local.tm_sec);
}

const std::vector<Item>& Items() {
  static const std::vector<Item> items = BuildItems();
  return items;
}

const std::vector<Group>& Groups() {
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
  static const std::vector<Action> actions = {
      {"save", "store the controller's settings in its flash", Device::kMainBoard, SetFlashUpdate},
      {"load-default", "return the controller's settings to their defaults", Device::kMainBoard, SetLoadDefault},
      {"battery.save", "store the battery module's settings in its flash", Device::kBattery,
       ExBat_SetFlashUpdate},
  };
  return actions;
}

const Item* FindItem(const std::string& name) {
  for (const Item& item : Items()) {
    if (SameWord(name, item.name)) return &item;
  }
  return nullptr;
}

const Action* FindAction(const std::string& name) {
  for (const Action& action : Actions()) {
    if (SameWord(name, action.name)) return &action;
  }
  return nullptr;
}

std::vector<std::string> ItemNames(bool settable) {
  std::vector<std::string> names;
  for (const Item& item : Items()) {
    if (settable ? item.set != nullptr : item.get != nullptr) names.push_back(item.name);
  }
  return names;
}

std::vector<std::string> FamilyNames(const std::string& family) {
  const std::string prefix = family + ".";
  std::vector<std::string> names;
  const auto add = [&](const std::string& name) {
    if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name.substr(prefix.size()));
  };
  for (const Item& item : Items()) add(item.name);
  for (const Action& action : Actions()) add(action.name);
  return names;
}

const Field* FindField(const Item& item, const std::string& key) {
  for (const Field& field : item.fields) {
    if (SameWord(key, field.key)) return &field;
  }
  return nullptr;
}

const Unit* UnitOf(const Field& field) { return field.unit != nullptr ? field.unit : UnitOf(*field.format); }

}  // namespace kavrelctl
