// SPDX-License-Identifier: MIT
// The main-board controller's state: identity, power inputs, the settings that
// "load default" restores and "flash update" stores, the RTC and the watchdog.
//
// Defaults (also listed by "help" with every item):
//   identity: MCU 3, HW 0, DTP 3, BL 2, ignition 1, supply 12.3 V (123),
//   power type 0, input frequency 50 Hz, MDI (GPI) inputs 0.
//   settings: delay-time 0x00, startup-shutdown 0, alarm 00:00:00, RTC wake-up 0,
//   WWAN 0xAB (all on), WiFi 0x09, BT 1, GPS 1, USB 0x0F, SIM 1 for all four
//   modules (card 1), LEDs 0, Wake on LAN 0, external 12 V 0, PCIe mode 0x03,
//   MDO (GPO) 0, watchdog off with a 60 s time-out.
//   The RTC starts at the host's local time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model_clock.h"
#include "registry.h"

namespace kavrel::sim {

struct TimeOfDay {
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
};

// Three bytes hour, minute, second, each in range.
std::optional<TimeOfDay> TimeFromBytes(const Bytes& data);
Bytes BytesOf(TimeOfDay time);

struct Identity {
  uint8_t mcuVersion = 3;
  uint8_t hwVersion = 0;
  uint8_t dtpVersion = 3;
  uint8_t blVersion = 2;
  uint8_t ignition = 1;
  uint16_t supplyVoltage = 123;  // 0.1 V steps
  uint8_t powerType = 0;
  uint16_t inputFrequency = 50;  // Hz
};

constexpr uint8_t kWatchdogEnabled = 0x80;

struct Settings {
  uint8_t delayTime = 0x00;
  uint8_t startupShutdown = 0;
  TimeOfDay alarm;
  uint8_t rtcWakeup = 0;
  uint8_t wwan = 0xAB;
  uint8_t wifi = 0x09;
  uint8_t bluetooth = 1;
  uint8_t gps = 1;
  uint8_t usb = 0x0F;
  std::array<uint8_t, 4> sim{1, 1, 1, 1};  // bit 0 set: SIM card 1
  uint8_t leds = 0;
  uint8_t wakeOnLan = 0;
  uint8_t external12V = 0;
  uint8_t pcieMode = 0x03;
  uint8_t mdo = 0;       // the four general-purpose outputs, bits 0..3
  uint8_t watchdog = 0;  // kWatchdogEnabled or 0
  uint8_t watchdogTimeout = 60;
};

class MainBoard {
 public:
  explicit MainBoard(const ModelClock& clock);
  MainBoard(const MainBoard&) = delete;
  MainBoard& operator=(const MainBoard&) = delete;

  Identity identity;
  uint8_t mdi = 0;  // the four general-purpose inputs, bits 0..3
  Settings settings;
  Settings flash;  // what a power cycle restores

  void LoadDefaults();
  void StoreInFlash() { flash = settings; }
  void PowerCycle();

  void SetRtc(TimeOfDay time);
  TimeOfDay Rtc() const;

  // The watchdog counts down from its time-out while enabled; enabling it or
  // writing the time-out starts the count again.
  void RestartWatchdog() { watchdogStart_ = clock_.Now(); }
  int WatchdogRemaining() const;

 private:
  const ModelClock& clock_;
  long rtcSecondsAtSet_ = 0;
  ModelClock::Duration rtcSetAt_{};
  ModelClock::Duration watchdogStart_{};
};

// A one-byte setting: the read returns the byte, the write stores it when it
// sets no bit outside allowedBits (else it is refused).
struct ByteSetting {
  const char* name;
  uint8_t address;
  uint8_t Settings::*field;
  uint8_t allowedBits;
  const char* help;
};
void AddByteSettings(MainBoard& board, Registry& registry, const std::vector<ByteSetting>& rows);

// A control item holding a time of day as HH:MM:SS.
Item TimeItem(std::string name, std::string help, std::function<TimeOfDay()> get,
              std::function<void(TimeOfDay)> set);

void RegisterIdentity(MainBoard& board, Registry& registry);
void RegisterPowerManagement(MainBoard& board, Registry& registry);
void RegisterSwitches(MainBoard& board, Registry& registry);
void RegisterDigitalIo(MainBoard& board, Registry& registry);

}  // namespace kavrel::sim
