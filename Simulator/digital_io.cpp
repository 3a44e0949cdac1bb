// SPDX-License-Identifier: MIT
// Digital I/O and the watchdog: four outputs (MDO), four inputs (MDI, changed
// only from the control channel), the watchdog flag and its time-out.
#include "mainboard.h"

namespace kavrel::sim {

namespace {
// Connects the board's input, output and watchdog bytes to main-board requests and control items,
// both working on the same variables. Outputs and watchdog bytes belong to the settings, while the
// inputs are a plain board field with a read route only. Both watchdog writes and both watchdog
// items restart the countdown.
constexpr uint8_t kMdiStatus = 34;
constexpr uint8_t kWatchdogControl = 28;
constexpr uint8_t kWatchdogTimer = 29;
constexpr uint8_t kMinWatchdogTimeout = 3;

void AddInputs(MainBoard& board, Registry& registry) {
  registry.routes.AddRead(kDeviceMainBoard, kMdiStatus, 0,
                          [&board](const Bytes&) { return Bytes{board.mdi}; });
  registry.items.Add(ByteItem("mdi", "general-purpose inputs GPI1..4, bits 0-3", &board.mdi));
}

void AddWatchdog(MainBoard& board, Registry& registry) {
  Settings& settings = board.settings;
  registry.routes.AddRead(kDeviceMainBoard, kWatchdogControl, 0, [&settings](const Bytes&) {
    // One read returns flag and time-out together, though each is written by its own request.
    return Bytes{settings.watchdog, settings.watchdogTimeout};
  });
  registry.routes.AddWrite(kDeviceMainBoard, kWatchdogControl, [&board](const Bytes& data) {
    // Refuses any bit but the enable flag, so 0 and 128 pass and 129 does not.
    if (data.size() != 1 || (data[0] & ~kWatchdogEnabled) != 0) return false;
    board.settings.watchdog = data[0];
    board.RestartWatchdog();
    return true;
  });
  registry.routes.AddWrite(kDeviceMainBoard, kWatchdogTimer, [&board](const Bytes& data) {
    // A time-out of 3 to 255 seconds passes; 2 is refused and leaves the old one running.
    if (data.size() != 1 || data[0] < kMinWatchdogTimeout) return false;
    board.settings.watchdogTimeout = data[0];
    board.RestartWatchdog();
    return true;
  });
  // Makes a change from the control channel start a full period, as a request does.
  auto restart = [&board] { board.RestartWatchdog(); };
  registry.items.Add(WithAfterSet(
      ByteItem("watchdog", "watchdog flag byte, 128 = enabled", &settings.watchdog), restart));
  registry.items.Add(WithAfterSet(
      ByteItem("watchdog-timeout", "watchdog time-out in seconds", &settings.watchdogTimeout),
      restart));
  registry.items.Add(ReadOnlyItem(
      "watchdog-remaining", "seconds left before the watchdog fires (the time-out when off)",
      [&board] { return std::to_string(board.WatchdogRemaining()); }, false));
}
}  // namespace

void RegisterDigitalIo(MainBoard& board, Registry& registry) {
  AddByteSettings(board, registry,
                  {{"mdo", 33, &Settings::mdo, 0x0F, "general-purpose outputs GPO1..4, bits 0-3"}});
  AddInputs(board, registry);
  AddWatchdog(board, registry);
}

}  // namespace kavrel::sim
