// SPDX-License-Identifier: MIT
// kavreld as a whole: one sd-event loop running the device, the arbiter, the
// listening sockets, the clients and the event actions. SIGTERM and SIGINT
// finish the transaction on the line and stop; SIGHUP rereads the
// configuration.
#pragma once

#include <systemd/sd-event.h>

#include <memory>
#include <string>

#include "arbiter.h"
#include "clients.h"
#include "config.h"
#include "config_reader.h"
#include "device.h"
#include "events.h"
#include "listeners.h"
#include "profiles.h"
#include "telemetry_bridge.h"

namespace kavreld {

class Service {
 public:
  // sources: where SIGHUP reads the configuration again.
  explicit Service(Sources sources);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Runs with the configuration read at start until SIGTERM or SIGINT; the
  // process's exit code. A fatal problem in it stops kavreld at once; any
  // other switches its part of the telemetry off.
  int Run(LoadedConfig loaded);

  sd_event* loop() const { return loop_; }
  Arbiter& arbiter() { return *arbiter_; }
  const Config& config() const { return config_; }

 private:
  void Apply(const Config& config);
  void Reload();
  void Stop();
  static int OnSignal(sd_event_source* source, const struct signalfd_siginfo* info, void* self);

  Sources sources_;
  Config config_;
  sd_event* loop_ = nullptr;
  std::unique_ptr<LogLimiter> logs_;  // outlives the clients
  std::unique_ptr<Device> device_;
  std::unique_ptr<Arbiter> arbiter_;
  std::unique_ptr<Clients> clients_;
  std::unique_ptr<Listeners> listeners_;
  std::unique_ptr<EventActions> events_;
  std::unique_ptr<ProfileEnforcer> profiles_;
  std::unique_ptr<TelemetryBridge> telemetry_;  // observes the arbiter: outlives it
  bool stopping_ = false;
};

}  // namespace kavreld
