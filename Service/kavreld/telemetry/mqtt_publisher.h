// SPDX-License-Identifier: MIT
// Publishes the polled state and the events to an MQTT broker (libmosquitto,
// MQTT 5).
//
// The connection runs on a thread of its own: libmosquitto resolves the
// broker's name and makes the TLS handshake there, which must not stall the
// event loop, and a vehicle out of coverage spends long stretches in exactly
// those calls. The loop's thread only hands messages over under one mutex.
//
// One ordered outbox holds every message until the broker acknowledges it.
// Each connection gets a client of its own, so libmosquitto never resends a
// message by itself: after a connection ends, what it did not acknowledge is
// sent again in its place in the outbox. Events go out in their order (each
// with a sequence number and an id to de-duplicate by); a group's state is
// replaced by a newer one and never sent after it. The last will ("offline")
// is delayed by the keep-alive, so the broker drops it when this machine
// comes back within that time, as after a partition.
#pragma once

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "mqtt_messages.h"
#include "options.h"
#include "sink.h"
#include "state_filter.h"
#include "tls_failure.h"

struct mosquitto;

namespace kavreld::telemetry {

// A topic kavreld listens to on every connection, and what it does with each
// message's payload (on the connection's thread).
struct Subscription {
  std::string topic;
  std::function<void(const std::string& payload)> onMessage;
};

class MqttPublisher : public Sink, public prometheus::Collectable {
 public:
  // Starts connecting in the background. A setting that cannot work (a CA
  // file that cannot be read...) is logged and tried again at each attempt.
  static std::shared_ptr<MqttPublisher> Start(const MqttOptions& options, Subscription subscription = {});

  // A retained message of kavreld's own beside the telemetry; a newer one of
  // its topic replaces it. From any thread.
  void Publish(Message message);

  // Publishes "offline", disconnects and ends the connection thread.
  ~MqttPublisher() override;

  void OnGroup(const GroupResult& result) override;
  void OnController(Controller, bool) override {}
  void OnEvent(const Event& event) override;

  std::vector<prometheus::MetricFamily> Collect() const override;

 private:
  struct Outgoing {
    Message message;
    bool event;
    int mid;  // kUnsent, or the id of the publish the broker has not acknowledged
  };
  enum class Attempt { kServed, kFailed };

  explicit MqttPublisher(const MqttOptions& options);
  mosquitto* NewClient(std::string* error);
  bool ConfigureTls(mosquitto* client, std::string* error);
  void Run();
  Attempt ConnectAndServe();
  int Serve(mosquitto* client);  // the last libmosquitto result
  void NoteTakeover();
  std::chrono::milliseconds Backoff(Attempt attempt);
  void SendLocked();
  void Requeue();
  void Enqueue(Message message, bool event);
  void OnConnect(int reason);
  void OnDisconnect(int reason);
  void OnPublished(int mid);
  void OnMessage(const std::string& topic, const std::string& payload);
  void Report(int priority, const std::string& problem);  // with mutex_ held
  std::string Broker() const;                              // host:port, for log lines

  const MqttOptions options_;
  Subscription subscription_;
  const std::string runId_;  // events' ids: RUN-SEQ
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  mosquitto* client_ = nullptr;  // this connection's; null between connections
  bool stopping_ = false;
  bool connected_ = false;
  bool answered_ = false;       // the broker answered this connection's CONNECT
  bool accepted_ = false;       // and accepted it
  bool closedByBroker_ = false;  // the last connection, accepted, was closed by the broker
  int closedInRow_ = 0;          // such connections in a row
  std::string reported_;        // the problem last logged; empty once connected
  std::list<Outgoing> outbox_;  // in sending order
  size_t events_ = 0;           // events in the outbox
  size_t inFlight_ = 0;
  uint64_t eventSeq_ = 0;
  std::chrono::steady_clock::time_point takeoverLogged_{};
  double attempts_ = 0;
  double takeovers_ = 0;
  double dropped_ = 0;
  double published_ = 0;
  StateFilter stateFilter_;                   // the loop's thread only
  int backoffSeconds_ = 1;                    // connection thread only
  std::mt19937 jitter_;                       // connection thread only
  TlsFailure tlsFailure_;                     // connection thread only
};

}  // namespace kavreld::telemetry
