// SPDX-License-Identifier: MIT
#include "telemetry.h"

#include <syslog.h>

#include <cstring>

#include "log.h"

namespace kavreld::telemetry {

namespace {
// Builds the publishers the options ask for and fans out what the poller and the arbiter's hooks
// report to them. Start creates the MQTT side first, then metrics, then the version reader, and
// the poller last, so that sinks_ is complete before the first poll. The poller sees this object
// as its single sink, and each callback is passed on in the order of sinks_. The metrics server
// alone may fail to start and be retried from a timer while the rest runs.
constexpr uint64_t kUsecPerSecond = 1000000;
}  // namespace

std::unique_ptr<Telemetry> Telemetry::Start(sd_event* loop, LineAccess& line, const Options& options,
                                            std::function<size_t()> clientCount, std::string* error) {
  std::unique_ptr<Telemetry> telemetry(new Telemetry);
  telemetry->clientCount_ = std::move(clientCount);
  // Here sinks_ is empty and metrics_ is null, so later notifications and transactions pass
  // through without effect.
  if (options.metricsAddress.empty() && options.mqttUrl.empty()) return telemetry;

  if (!options.mqttUrl.empty()) {
    Subscription subscription;
    HomeAssistant* homeAssistant = nullptr;
    if (options.homeAssistant.enabled) {
      telemetry->homeAssistant_ = std::make_unique<HomeAssistant>(options);
      homeAssistant = telemetry->homeAssistant_.get();
      // The callback holds a raw pointer, so the HomeAssistant object must outlive the publisher
      // that calls it.
      subscription = {homeAssistant->StatusTopic(), [homeAssistant](const std::string& payload) {
                        homeAssistant->OnStatus(payload);
                      }};
    }
    telemetry->mqtt_ = MqttPublisher::Start(options.mqtt, std::move(subscription));
    telemetry->hostId_ = options.mqtt.hostId;
    telemetry->sinks_.push_back(telemetry->mqtt_.get());
    if (homeAssistant != nullptr) {
      // Needs the publisher, which in turn needed the subscription; hence creation before mqtt_
      // and start after it.
      homeAssistant->Start(telemetry->mqtt_.get());
      telemetry->sinks_.push_back(homeAssistant);
    }
  }
  if (!options.metricsAddress.empty()) {
    telemetry->metrics_ = std::make_shared<Metrics>();
    telemetry->sinks_.push_back(telemetry->metrics_.get());
    // The loop is kept only for the metrics retry timer. Without metrics loop_ stays null, which
    // the destructor checks.
    telemetry->loop_ = sd_event_ref(loop);
    telemetry->metricsAddress_ = options.metricsAddress;
    telemetry->metricsRetryUsec_ = static_cast<uint64_t>(options.metricsRetrySeconds) * kUsecPerSecond;
    // Runs after the MQTT part, since the server's list of collectables includes mqtt_ only if it
    // already exists.
    telemetry->StartMetricsServer();
  }

  Telemetry* self = telemetry.get();
  telemetry->versions_ = std::make_unique<VersionReader>(
      line, [self](const std::vector<ControllerInfo>& known) { self->OnControllerInfo(known); });
  telemetry->sinks_.push_back(telemetry->versions_.get());

  telemetry->poller_ = std::make_unique<Poller>(loop, line, options.schedule, static_cast<Sink&>(*telemetry));
  const int r = telemetry->poller_->Start();
  if (r < 0) {
    *error = std::string("telemetry: cannot start the poll timer: ") + std::strerror(-r);
    return nullptr;
  }
  return telemetry;
}

// The poller stops before the publishers it feeds.
Telemetry::~Telemetry() {
  poller_.reset();
  sd_event_source_disable_unref(metricsRetry_);
  if (loop_ != nullptr) sd_event_unref(loop_);
}

// An address that cannot be listened on now (a port another program holds)
// is tried again every metrics-retry seconds; the values are collected meanwhile.
void Telemetry::StartMetricsServer() {
  std::vector<std::shared_ptr<prometheus::Collectable>> collectables = {metrics_};
  // The MQTT publisher's own metrics are served from the same endpoint.
  if (mqtt_) collectables.push_back(mqtt_);
  std::string error;
  server_ = MetricsServer::Start(metricsAddress_, collectables, &error);
  // A retry timer that led here does not fire again: sd-event time sources are one-shot unless set
  // otherwise.
  if (server_) {
    Log(LOG_INFO, "telemetry: metrics on " + metricsAddress_ + " (port " + std::to_string(server_->Port()) + ")");
    return;
  }
  // Logged only when the text differs from the last one, so a port that stays taken gives one line
  // rather than one per retry.
  if (error != metricsProblem_) {
    Log(LOG_ERR, "telemetry: " + error + "; trying again every " + std::to_string(metricsRetryUsec_ / kUsecPerSecond) +
                     " s");
    metricsProblem_ = error;
  }
  const auto retry = [](sd_event_source*, uint64_t, void* self) {
    static_cast<Telemetry*>(self)->StartMetricsServer();
    return 0;
  };
  // Each failure replaces the timer, also when called from that timer's own callback. On the first
  // failure the pointer is null, which sd-event accepts.
  sd_event_source_disable_unref(metricsRetry_);
  metricsRetry_ = nullptr;
  uint64_t now = 0;
  sd_event_now(loop_, CLOCK_MONOTONIC, &now);
  // An accuracy of 0 selects sd-event's default slack of 250 ms, not exact timing.
  if (sd_event_add_time(loop_, &metricsRetry_, CLOCK_MONOTONIC, now + metricsRetryUsec_, 0, retry, this) >= 0) {
    sd_event_source_set_description(metricsRetry_, "telemetry-metrics-retry");
  }
}

void Telemetry::OnNotification(EventKind kind, int value) {
  OnEvent({kind, value, WallClock::now()});
}

void Telemetry::OnTransaction(const std::string& outcome, Requester requester) {
  if (!metrics_) return;
  metrics_->OnTransaction(outcome, requester);
  // The client count is sampled here and in OnGroup, so it changes only with traffic or a poll.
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

void Telemetry::OnControllerInfo(const std::vector<ControllerInfo>& known) {
  if (metrics_) metrics_->OnControllerInfo(known);
  // The MQTT info message is built anew from the whole list on each call, stamped with the current
  // time.
  if (mqtt_) mqtt_->Publish(InfoMessage(hostId_, known, WallClock::now()));
  if (homeAssistant_) homeAssistant_->OnControllerInfo(known);
}

}  // namespace kavreld::telemetry
