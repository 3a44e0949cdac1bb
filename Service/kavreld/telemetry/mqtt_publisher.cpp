// SPDX-License-Identifier: MIT
#include "mqtt_publisher.h"

#include <mosquitto.h>
#include <syslog.h>

#include <fstream>

#include "exposition.h"
#include "log.h"
#include "signal_guard.h"

namespace kavreld::telemetry {

namespace {

constexpr int kQos = 1;
constexpr const char* kOnline = "online";
constexpr const char* kOffline = "offline";
constexpr const char* kSystemCaPath = "/etc/ssl/certs";

const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

bool ReadPassword(const std::string& path, std::string* password) {
  std::ifstream file(path);
  if (!file) return false;
  std::getline(file, *password);
  if (!password->empty() && password->back() == '\r') password->pop_back();
  return true;
}

// libmosquitto keeps one reference count for the whole process.
struct LibraryUse {
  LibraryUse() { mosquitto_lib_init(); }
};

}  // namespace

MqttPublisher::MqttPublisher(const MqttOptions& options) : options_(options) {}

std::string MqttPublisher::Broker() const {
  return options_.broker.host + ":" + std::to_string(options_.broker.port);
}

std::shared_ptr<MqttPublisher> MqttPublisher::Start(const MqttOptions& options, std::string* error) {
  static LibraryUse library;
  std::shared_ptr<MqttPublisher> publisher(new MqttPublisher(options));
  if (!publisher->Configure(error)) return nullptr;
  SignalsBlocked blocked;
  publisher->thread_ = std::thread([p = publisher.get()] { p->Run(); });
  return publisher;
}

bool MqttPublisher::Configure(std::string* error) {
  const std::string clientId = "kavreld-" + options_.hostId;
  mosq_ = mosquitto_new(clientId.c_str(), true, this);
  if (mosq_ == nullptr) {
    *error = "MQTT: cannot create the client (out of memory)";
    return false;
  }
  mosquitto_threaded_set(mosq_, true);
  mosquitto_connect_callback_set(mosq_, [](mosquitto*, void* self, int rc) {
    static_cast<MqttPublisher*>(self)->OnConnect(rc);
  });
  mosquitto_disconnect_callback_set(mosq_, [](mosquitto*, void* self, int rc) {
    static_cast<MqttPublisher*>(self)->OnDisconnect(rc);
  });

  const std::string status = StatusTopic(options_.hostId);
  if (mosquitto_will_set(mosq_, status.c_str(), 7, kOffline, kQos, true) != MOSQ_ERR_SUCCESS) {
    *error = "MQTT: the last will cannot be set on " + status;
    return false;
  }
  if (!options_.passwordFile.empty() || !options_.username.empty()) {
    std::string password;
    if (!options_.passwordFile.empty() && !ReadPassword(options_.passwordFile, &password)) {
      *error = "MQTT: cannot read mqtt-password-file " + options_.passwordFile;
      return false;
    }
    if (options_.username.empty()) {
      *error = "MQTT: mqtt-password-file needs mqtt-username as well";
      return false;
    }
    mosquitto_username_pw_set(mosq_, options_.username.c_str(), OrNull(password));
  }
  if (options_.broker.tls) {
    const bool noCa = options_.caFile.empty() && options_.caPath.empty();
    const int rc = mosquitto_tls_set(mosq_, OrNull(options_.caFile), noCa ? kSystemCaPath : OrNull(options_.caPath),
                                     OrNull(options_.certFile), OrNull(options_.keyFile), nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      *error = std::string("MQTT TLS: ") + mosquitto_strerror(rc) + " (check mqtt-ca-file, mqtt-cert-file, mqtt-key-file)";
      return false;
    }
  }
  return true;
}

MqttPublisher::~MqttPublisher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    if (connected_) {
      mosquitto_publish(mosq_, nullptr, StatusTopic(options_.hostId).c_str(), 7, kOffline, kQos, true);
      mosquitto_disconnect(mosq_);
    }
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  mosquitto_destroy(mosq_);
}

void MqttPublisher::Run() {
  for (;;) {
    const bool served = ConnectAndServe();
    std::unique_lock<std::mutex> lock(mutex_);
    connected_ = false;
    if (stopping_) return;
    if (!served && !reported_) {
      Log(LOG_WARNING, "telemetry: MQTT broker " + Broker() + " not reachable; retrying with back-off up to " +
                           std::to_string(options_.reconnectMaxSeconds) + " s");
      reported_ = true;
    }
    wake_.wait_for(lock, std::chrono::seconds(backoffSeconds_), [this] { return stopping_; });
    if (stopping_) return;
    backoffSeconds_ = std::min(backoffSeconds_ * 2, options_.reconnectMaxSeconds);
  }
}

// Connects, then runs the client until the connection ends. True when the
// broker accepted the connection.
bool MqttPublisher::ConnectAndServe() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return false;
  }
  int rc = mosquitto_connect(mosq_, options_.broker.host.c_str(), options_.broker.port, options_.keepaliveSeconds);
  bool accepted = false;
  // A publish from the loop's thread wakes the client at once; the time-out
  // only paces the keep-alive.
  const int timeoutMs = options_.keepaliveSeconds * 1000 / 2;
  while (rc == MOSQ_ERR_SUCCESS) {
    rc = mosquitto_loop(mosq_, timeoutMs, 1);
    std::lock_guard<std::mutex> lock(mutex_);
    accepted = accepted || connected_;
    if (stopping_ && !connected_) break;
  }
  return accepted;
}

void MqttPublisher::OnConnect(int rc) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (rc != 0) {
    Log(LOG_ERR, "telemetry: MQTT broker " + Broker() + " refused the connection: " + mosquitto_connack_string(rc));
    reported_ = true;
    return;
  }
  if (stopping_) {
    mosquitto_disconnect(mosq_);
    return;
  }
  Log(LOG_NOTICE, "telemetry: connected to MQTT broker " + Broker());
  connected_ = true;
  reported_ = false;
  backoffSeconds_ = 1;
  Publish({StatusTopic(options_.hostId), kOnline, true});
  FlushLocked();
}

void MqttPublisher::OnDisconnect(int rc) {
  std::lock_guard<std::mutex> lock(mutex_);
  connected_ = false;
  if (rc != 0 && !stopping_) {
    Log(LOG_WARNING, "telemetry: lost the MQTT broker " + Broker() + "; events are kept until it returns");
    reported_ = true;
  }
}

void MqttPublisher::Publish(const Message& message) {
  const int rc = mosquitto_publish(mosq_, nullptr, message.topic.c_str(), static_cast<int>(message.payload.size()),
                                   message.payload.data(), kQos, message.retain);
  if (rc == MOSQ_ERR_SUCCESS) {
    published_ += 1;
  } else if (rc == MOSQ_ERR_NO_CONN) {
    connected_ = false;  // kept; the connection thread notices the loss
  } else {
    Log(LOG_ERR, "telemetry: MQTT cannot publish on " + message.topic + ": " + mosquitto_strerror(rc));
  }
}

// Queued events in their order, then the latest state of each group. A
// message the broker refuses outright is dropped, not retried forever.
void MqttPublisher::FlushLocked() {
  while (connected_ && !events_.empty()) {
    Publish(events_.front());
    if (connected_) events_.pop_front();
  }
  for (auto it = states_.begin(); connected_ && it != states_.end();) {
    Publish(it->second);
    if (connected_) it = states_.erase(it);
  }
}

void MqttPublisher::OnGroup(const GroupResult& result) {
  // A silent controller's group is reported down once, not at every poll.
  bool& reportedDown = reportedDown_[result.group->name];
  const bool repeat = !result.up && reportedDown;
  reportedDown = !result.up;
  if (repeat) return;
  Message message = StateMessage(options_.hostId, result);
  std::lock_guard<std::mutex> lock(mutex_);
  states_[message.topic] = std::move(message);
  FlushLocked();
}

void MqttPublisher::OnEvent(const Event& event) {
  Message message = EventMessage(options_.hostId, event);
  std::lock_guard<std::mutex> lock(mutex_);
  if (events_.size() >= options_.queueLimit) {
    events_.pop_front();
    dropped_ += 1;
  }
  events_.push_back(std::move(message));
  FlushLocked();
}

std::vector<prometheus::MetricFamily> MqttPublisher::Collect() const {
  std::lock_guard<std::mutex> lock(mutex_);
  using prometheus::MetricType;
  return {
      Family("kavrel_mqtt_connected", "Whether the MQTT broker is connected.", MetricType::Gauge,
             {Sample(connected_ ? 1 : 0)}),
      Family("kavrel_mqtt_events_queued", "Events waiting for the MQTT broker.", MetricType::Gauge,
             {Sample(static_cast<double>(events_.size()))}),
      Family("kavrel_mqtt_events_dropped_total", "Events dropped while the MQTT broker was unreachable (queue full).",
             MetricType::Counter, {CounterSample(dropped_)}),
      Family("kavrel_mqtt_messages_published_total", "Messages handed to the MQTT broker.", MetricType::Counter,
             {CounterSample(published_)}),
  };
}

}  // namespace kavreld::telemetry
