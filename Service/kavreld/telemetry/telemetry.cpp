// SPDX-License-Identifier: MIT
#include "telemetry.h"

#include <syslog.h>

#include <cstring>

#include "log.h"

namespace kavreld::telemetry {

std::unique_ptr<Telemetry> Telemetry::Start(sd_event* loop, LineAccess& line, const Options& options,
                                            std::function<size_t()> clientCount, std::string* error) {
  std::unique_ptr<Telemetry> telemetry(new Telemetry);
  telemetry->clientCount_ = std::move(clientCount);
  if (options.metricsAddress.empty() && options.mqttUrl.empty()) return telemetry;

  if (!options.mqttUrl.empty()) {
    Subscription subscription;
    HomeAssistant* homeAssistant = nullptr;
    if (options.homeAssistant.enabled) {
      telemetry->homeAssistant_ = std::make_unique<HomeAssistant>(options, line);
      homeAssistant = telemetry->homeAssistant_.get();
      subscription = {homeAssistant->StatusTopic(), [homeAssistant](const std::string& payload) {
                        homeAssistant->OnStatus(payload);
                      }};
    }
    telemetry->mqtt_ = MqttPublisher::Start(options.mqtt, std::move(subscription));
    telemetry->sinks_.push_back(telemetry->mqtt_.get());
    if (homeAssistant != nullptr) {
      homeAssistant->Start(telemetry->mqtt_.get());
      telemetry->sinks_.push_back(homeAssistant);
    }
  }
  if (!options.metricsAddress.empty()) {
    telemetry->metrics_ = std::make_shared<Metrics>();
    std::vector<std::shared_ptr<prometheus::Collectable>> collectables = {telemetry->metrics_};
    if (telemetry->mqtt_) collectables.push_back(telemetry->mqtt_);
    telemetry->server_ = MetricsServer::Start(options.metricsAddress, collectables, error);
    if (!telemetry->server_) return nullptr;
    telemetry->sinks_.push_back(telemetry->metrics_.get());
    Log(LOG_INFO, "telemetry: metrics on " + options.metricsAddress + " (port " +
                      std::to_string(telemetry->server_->Port()) + ")");
  }

  telemetry->poller_ = std::make_unique<Poller>(loop, line, options.schedule, static_cast<Sink&>(*telemetry));
  const int r = telemetry->poller_->Start();
  if (r < 0) {
    *error = std::string("telemetry: cannot start the poll timer: ") + std::strerror(-r);
    return nullptr;
  }
  return telemetry;
}

// The poller stops before the publishers it feeds.
Telemetry::~Telemetry() { poller_.reset(); }

void Telemetry::OnNotification(EventKind kind, int value) {
  OnEvent({kind, value, WallClock::now()});
}

void Telemetry::OnTransaction(const std::string& outcome, bool timedOut) {
  if (!metrics_) return;
  metrics_->OnTransaction(outcome, timedOut);
  metrics_->OnClients(static_cast<int>(clientCount_()));
}

int Telemetry::MetricsPort() const { return server_ ? server_->Port() : 0; }

void Telemetry::OnGroup(const GroupResult& result) {
  if (metrics_) metrics_->OnClients(static_cast<int>(clientCount_()));
  for (Sink* sink : sinks_) sink->OnGroup(result);
}

void Telemetry::OnController(Controller controller, bool up) {
  for (Sink* sink : sinks_) sink->OnController(controller, up);
}

void Telemetry::OnEvent(const Event& event) {
  for (Sink* sink : sinks_) sink->OnEvent(event);
}

}  // namespace kavreld::telemetry
