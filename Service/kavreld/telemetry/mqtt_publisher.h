// SPDX-License-Identifier: MIT
// Publishes the polled state and the events to an MQTT broker (libmosquitto).
//
// The connection runs on a thread of its own: libmosquitto resolves the
// broker's name and makes the TCP and TLS handshakes blocking, which must not
// stall the event loop, and a vehicle out of coverage spends long stretches in
// exactly those calls. The loop's thread only hands messages over under one
// mutex; the connection thread drains them when the broker is there.
//
// While the broker is unreachable, events wait in a bounded queue (the oldest
// dropped and counted) and only each group's latest state is kept; on
// reconnection "online", the events in their order, then the states go out.
#pragma once

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "mqtt_messages.h"
#include "options.h"
#include "sink.h"

struct mosquitto;

namespace kavreld::telemetry {

class MqttPublisher : public Sink, public prometheus::Collectable {
 public:
  // Sets up the client (credentials, TLS, last will) and starts connecting in
  // the background. Null with *error when the options cannot work.
  static std::shared_ptr<MqttPublisher> Start(const MqttOptions& options, std::string* error);

  // Publishes "offline", disconnects and ends the connection thread.
  ~MqttPublisher() override;

  void OnGroup(const GroupResult& result) override;
  void OnController(Controller, bool) override {}
  void OnEvent(const Event& event) override;

  std::vector<prometheus::MetricFamily> Collect() const override;

 private:
  explicit MqttPublisher(const MqttOptions& options);
  bool Configure(std::string* error);
  void Run();
  bool ConnectAndServe();
  void Publish(const Message& message);   // with mutex_ held
  void FlushLocked();
  void OnConnect(int rc);
  void OnDisconnect(int rc);
  std::string Broker() const;  // host:port, for log lines

  const MqttOptions options_;
  mosquitto* mosq_ = nullptr;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool connected_ = false;
  bool reported_ = false;         // the current outage is logged
  int backoffSeconds_ = 1;        // connection thread only
  std::deque<Message> events_;
  std::map<std::string, Message> states_;  // latest by topic
  std::map<std::string, bool> reportedDown_;  // by group; the loop's thread only
  double dropped_ = 0;
  double published_ = 0;
};

}  // namespace kavreld::telemetry
