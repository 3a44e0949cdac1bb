// SPDX-License-Identifier: MIT
// kavreld's telemetry, started from the options: the poller (a low-priority
// client of the arbiter), the Prometheus endpoint and the MQTT publisher.
// Every entry point is called on the event loop's thread.
#pragma once

#include <systemd/sd-event.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controller_info.h"
#include "event_texts.h"
#include "homeassistant.h"
#include "line_access.h"
#include "metrics.h"
#include "metrics_server.h"
#include "mqtt_publisher.h"
#include "options.h"
#include "poller.h"

namespace kavreld::telemetry {

class Telemetry : private Sink {
 public:
  // Null with *error when the poller cannot start. A publisher that cannot
  // start logs why and tries again. With neither --metrics nor --mqtt nothing
  // is started and nothing is polled.
  // clientCount is asked on the loop's thread after each transaction and poll.
  static std::unique_ptr<Telemetry> Start(sd_event* loop, LineAccess& line, const Options& options,
                                          std::function<size_t()> clientCount, std::string* error);
  ~Telemetry() override;

  // From the arbiter's hooks.
  void OnNotification(EventKind kind, int value);
  void OnTransaction(const std::string& outcome, Requester requester);

  // The port /metrics listens on, 0 when off.
  int MetricsPort() const;

 private:
  Telemetry() = default;
  void StartMetricsServer();
  void OnGroup(const GroupResult& result) override;
  void OnController(Controller controller, bool up) override;
  void OnEvent(const Event& event) override;
  void OnControllerInfo(const std::vector<ControllerInfo>& known);

  // First, so that it outlives the publisher whose thread hands it Home
  // Assistant's status.
  std::unique_ptr<HomeAssistant> homeAssistant_;
  std::unique_ptr<VersionReader> versions_;
  sd_event* loop_ = nullptr;
  std::shared_ptr<Metrics> metrics_;
  std::string metricsAddress_;
  uint64_t metricsRetryUsec_ = 0;
  std::string metricsProblem_;  // the last one logged
  sd_event_source* metricsRetry_ = nullptr;
  std::unique_ptr<MetricsServer> server_;
  std::shared_ptr<MqttPublisher> mqtt_;
  std::string hostId_;
  std::function<size_t()> clientCount_;
  std::vector<Sink*> sinks_;
  std::unique_ptr<Poller> poller_;
};

}  // namespace kavreld::telemetry
