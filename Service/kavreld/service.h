// SPDX-License-Identifier: MIT
// kavreld as a whole: one sd-event loop running the device, the arbiter, the
// listening sockets, the clients and the event actions. SIGTERM and SIGINT
// finish the transaction on the line and stop; SIGHUP rereads the
// configuration.
#pragma once

#include <systemd/sd-event.h>

#include <functional>
#include <memory>
#include <string>

#include "arbiter.h"
#include "clients.h"
#include "config.h"
#include "device.h"
#include "events.h"
#include "listeners.h"
#include "telemetry_bridge.h"

namespace kavreld {

struct Settings {
  std::string configFile;
  bool configRequired = false;  // named on the command line
  // Applied after each reading of the file: the command line wins.
  std::function<void(Config&)> overrides;
};

class Service {
 public:
  explicit Service(Settings settings);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Runs until SIGTERM or SIGINT; the process's exit code.
  int Run();

  sd_event* loop() const { return loop_; }
  Arbiter& arbiter() { return *arbiter_; }
  const Config& config() const { return config_; }

 private:
  bool LoadConfig(Config* config, std::string* error) const;
  void Apply(const Config& config);
  void Reload();
  void Stop();
  static int OnSignal(sd_event_source* source, const struct signalfd_siginfo* info, void* self);

  Settings settings_;
  Config config_;
  sd_event* loop_ = nullptr;
  std::unique_ptr<Device> device_;
  std::unique_ptr<Arbiter> arbiter_;
  std::unique_ptr<Clients> clients_;
  std::unique_ptr<Listeners> listeners_;
  std::unique_ptr<EventActions> events_;
  std::unique_ptr<TelemetryBridge> telemetry_;  // observes the arbiter: outlives it
  bool stopping_ = false;
};

}  // namespace kavreld
