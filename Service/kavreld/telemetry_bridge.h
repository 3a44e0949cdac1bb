// SPDX-License-Identifier: MIT
// Hooks the telemetry into the service: the poller's requests go to the
// arbiter as in-process requests (behind every client's), and the arbiter's
// notifications and finished transactions feed the metrics and MQTT.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "arbiter.h"
#include "telemetry/line_access.h"
#include "telemetry/options.h"
#include "telemetry/telemetry.h"

namespace kavreld {

class TelemetryBridge : public ArbiterObserver, private telemetry::LineAccess {
 public:
  // Null with *error when a part cannot start (the metrics port is taken...).
  // With neither metrics nor MQTT configured, nothing is started.
  static std::unique_ptr<TelemetryBridge> Start(sd_event* loop, Arbiter& arbiter,
                                                const telemetry::Options& options,
                                                std::function<size_t()> clientCount, std::string* error);

  void OnNotification(const Notification& notification, const Received& packet) override;
  void OnTransaction(const TransactionRecord& record) override;

 private:
  explicit TelemetryBridge(Arbiter& arbiter) : arbiter_(arbiter) {}
  void SubmitLowPriority(const std::vector<uint8_t>& packet, int timeoutMs, Done done) override;

  Arbiter& arbiter_;
  std::unique_ptr<telemetry::Telemetry> telemetry_;
};

}  // namespace kavreld
