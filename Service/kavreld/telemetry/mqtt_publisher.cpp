// SPDX-License-Identifier: MIT
#include "mqtt_publisher.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "exposition.h"
#include "log.h"
#include "signal_guard.h"
#include "tls_failure.h"

namespace kavreld::telemetry {

namespace {

// Publishes states and events to an MQTT broker from an outbox that outlives single connections.
// Start launches one thread, on which Run makes a new client per attempt, serves it until it ends
// and waits with back-off. Other threads add to the outbox through Enqueue; SendLocked hands
// messages over while connected, OnPublished removes the acknowledged ones, and Requeue prepares
// the rest for the next connection. One mutex guards the outbox, the counters and the connection
// flags. Methods such as Enqueue, SendLocked, Requeue and Report expect it to be held, and the
// library's callbacks take it themselves.
constexpr int kQos = 1;
// Marks an outbox entry that the current client has not taken; other values are message ids given
// by the library.
constexpr int kUnsent = -1;
// Publishes the broker may hold unacknowledged at once: enough to fill a slow
// link, few enough that a connection's loss sends little twice.
constexpr size_t kInFlightWindow = 10;
constexpr int kConnectingLoopMs = 200;  // how soon a connection attempt sees a stop or its time-out
constexpr auto kTakeoverLogInterval = std::chrono::minutes(1);
constexpr const char* kOnline = "online";
constexpr const char* kOffline = "offline";
constexpr const char* kSystemCaPath = "/etc/ssl/certs";

// libmosquitto takes a null pointer as "not set", which an empty string would not be.
const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// Takes the first line only, without a carriage return from a file with Windows line ends. An
// empty file counts as read and gives an empty password.
bool ReadPassword(const std::string& path, std::string* password) {
  std::ifstream file(path);
  if (!file) return false;
  std::getline(file, *password);
  if (!password->empty() && password->back() == '\r') password->pop_back();
  return true;
}

// An unreadable file named by a key, or nothing.
std::string Unreadable(const char* key, const std::string& path) {
  if (path.empty() || access(path.c_str(), R_OK) == 0) return "";
  return std::string(key) + " " + path + " cannot be read (" + std::strerror(errno) + ")";
}

std::string RunId() {
  std::random_device random;
  // Two 32-bit numbers as 8 hex digits each, plus the terminator. The result goes in front of the
  // sequence number in event ids, which starts over with each run.
  char text[17];
  std::snprintf(text, sizeof text, "%08x%08x", random(), random());
  return text;
}

// What ended a connection attempt or a connection, in a log line's words.
std::string Cause(int rc, int savedErrno) {
  switch (rc) {
    case MOSQ_ERR_ERRNO:
      // Serve sets errno to 0 before each library call, so 0 here means that no system call failed
      // and the other side ended the connection.
      return savedErrno == 0 ? "the connection was closed" : std::strerror(savedErrno);
    case MOSQ_ERR_KEEPALIVE:
      return "the broker stopped answering keep-alives";
    case MOSQ_ERR_PROTOCOL:
      return "the broker did not speak MQTT (is this port plain MQTT or TLS?)";
    default:
      return mosquitto_strerror(rc);
  }
}

// libmosquitto keeps one reference count for the whole process.
struct LibraryUse {
  LibraryUse() { mosquitto_lib_init(); }
};

}  // namespace

MqttPublisher::MqttPublisher(const MqttOptions& options)
    : options_(options),
      runId_(RunId()),
      stateFilter_(std::chrono::seconds(options.fullStateSeconds)),
      jitter_(std::random_device{}()) {}

std::string MqttPublisher::Broker() const {
  const BrokerAddress& broker = options_.broker;
  const bool v6 = broker.host.find(':') != std::string::npos;
  // The brackets keep the port apart from an IPv6 address: ::1 and 1883 give [::1]:1883.
  return (v6 ? "[" + broker.host + "]" : broker.host) + ":" + std::to_string(broker.port);
}

std::shared_ptr<MqttPublisher> MqttPublisher::Start(const MqttOptions& options, Subscription subscription) {
  // A function-local static is initialised once, even if two threads get here together.
  static LibraryUse library;
  std::shared_ptr<MqttPublisher> publisher(new MqttPublisher(options));
  publisher->subscription_ = std::move(subscription);
  // No lock is needed yet, as the thread does not exist. Queued first, "online" leads whatever is
  // published before the connection stands.
  publisher->Enqueue({StatusTopic(options.hostId), kOnline, true}, false);
  SignalsBlocked blocked;
  // The thread gets a plain pointer: a shared one would keep the publisher alive, and the
  // destructor that ends the thread would never run. The destructor joins, so the pointer stays
  // valid.
  publisher->thread_ = std::thread([p = publisher.get()] { p->Run(); });
  return publisher;
}

// A client for one connection, with credentials, TLS and the delayed last will.
mosquitto* MqttPublisher::NewClient(std::string* error) {
  // Built from the host id alone, so it is the same after a restart; a broker allows one
  // connection per client id, and the newer one pushes out the older.
  const std::string clientId = "kavreld-" + options_.hostId;
  // True asks for a clean session. Neither the broker nor the library carries messages from one
  // connection to the next; the outbox does that.
  mosquitto* client = mosquitto_new(clientId.c_str(), true, this);
  if (client == nullptr) {
    *error = "cannot create an MQTT client (out of memory)";
    return nullptr;
  }
  // Needed because publishes come from other threads than the one in mosquitto_loop: they are then
  // queued and wake the loop instead of writing to the socket themselves.
  mosquitto_threaded_set(client, true);
  mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  mosquitto_connect_v5_callback_set(client, [](mosquitto*, void* self, int rc, int, const mosquitto_property*) {
    static_cast<MqttPublisher*>(self)->OnConnect(rc);
  });
  mosquitto_disconnect_v5_callback_set(client, [](mosquitto*, void* self, int rc, const mosquitto_property*) {
    static_cast<MqttPublisher*>(self)->OnDisconnect(rc);
  });
  mosquitto_publish_v5_callback_set(client, [](mosquitto*, void* self, int mid, int, const mosquitto_property*) {
    static_cast<MqttPublisher*>(self)->OnPublished(mid);
  });
  mosquitto_log_callback_set(client, [](mosquitto* connection, void* self, int level, const char* line) {
    if (level == MOSQ_LOG_ERR) static_cast<MqttPublisher*>(self)->tlsFailure_.NoteError(connection, line);
  });
  mosquitto_message_v5_callback_set(
      client, [](mosquitto*, void* self, const mosquitto_message* message, const mosquitto_property*) {
        static_cast<MqttPublisher*>(self)->OnMessage(
            message->topic, std::string(static_cast<const char*>(message->payload), message->payloadlen));
      });

  const std::string status = StatusTopic(options_.hostId);
  mosquitto_property* will = nullptr;
  mosquitto_property_add_int32(&will, MQTT_PROP_WILL_DELAY_INTERVAL,
                               static_cast<uint32_t>(options_.keepaliveSeconds));
  // 7 is the length of "offline", without the terminator; the destructor uses the same number. The
  // will must be set before connecting, since it travels in the connect packet.
  const int willRc = mosquitto_will_set_v5(client, status.c_str(), 7, kOffline, kQos, true, will);
  if (willRc != MOSQ_ERR_SUCCESS) mosquitto_property_free_all(&will);  // taken over on success

  std::string problem;
  if (!options_.username.empty() || !options_.passwordFile.empty()) {
    // The file is read for every new client, so a changed password takes effect at the next
    // attempt without a restart.
    std::string password;
    if (options_.username.empty()) {
      problem = "mqtt-password-file needs mqtt-username as well";
    } else if (!options_.passwordFile.empty() && !ReadPassword(options_.passwordFile, &password)) {
      problem = "mqtt-password-file " + options_.passwordFile + " cannot be read";
    } else {
      mosquitto_username_pw_set(client, options_.username.c_str(), OrNull(password));
    }
  }
  if (problem.empty() && willRc != MOSQ_ERR_SUCCESS) problem = "the last will cannot be set on " + status;
  if (problem.empty() && options_.broker.tls) ConfigureTls(client, &problem);
  if (problem.empty()) return client;
  *error = problem;
  // On failure the client is destroyed here; on success the caller owns it and has to destroy it.
  mosquitto_destroy(client);
  return nullptr;
}

bool MqttPublisher::ConfigureTls(mosquitto* client, std::string* error) {
  // Checking the files first lets the message name the option and the path, which the library's
  // error code does not do. An empty path passes as not set.
  for (const auto& [key, path] : {std::pair{"mqtt-ca-file", options_.caFile}, {"mqtt-ca-path", options_.caPath},
                                  {"mqtt-cert-file", options_.certFile}, {"mqtt-key-file", options_.keyFile}}) {
    *error = Unreadable(key, path);
    if (!error->empty()) return false;
  }
  if (options_.certFile.empty() != options_.keyFile.empty()) {
    *error = "mqtt-cert-file and mqtt-key-file go together: set both or neither";
    return false;
  }
  const bool noCa = options_.caFile.empty() && options_.caPath.empty();
  // The system's certificates are used only if neither a CA file nor a CA path is given; setting
  // either one replaces them.
  const int rc = mosquitto_tls_set(client, OrNull(options_.caFile), noCa ? kSystemCaPath : OrNull(options_.caPath),
                                   OrNull(options_.certFile), OrNull(options_.keyFile), nullptr);
  if (rc == MOSQ_ERR_SUCCESS) return true;
  *error = std::string("TLS cannot be set up: ") + mosquitto_strerror(rc) +
           " (is mqtt-key-file the key of mqtt-cert-file?)";
  return false;
}

MqttPublisher::~MqttPublisher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    if (connected_) {
      // A regular disconnect makes the broker discard the last will, so "offline" has to be
      // published here, ahead of it. The message is not in the outbox, so OnPublished finds no
      // entry for its acknowledgement.
      mosquitto_publish(client_, nullptr, StatusTopic(options_.hostId).c_str(), 7, kOffline, kQos, true);
      mosquitto_disconnect(client_);
    }
  }
  // Ends a back-off pause at once. Without a connection, Serve sees stopping_ after at most one
  // short loop; with one, it goes on until the disconnect is through.
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void MqttPublisher::Run() {
  for (;;) {
    const Attempt attempt = ConnectAndServe();
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_) return;
    wake_.wait_for(lock, Backoff(attempt), [this] { return stopping_; });
    if (stopping_) return;
  }
}

// 1 s after a connection that was served, else doubling up to the cap; the
// pause drawn between half and all of it, so a fleet that lost the broker
// together does not return together.
std::chrono::milliseconds MqttPublisher::Backoff(Attempt attempt) {
  // With a cap of 60 s, failures after a served connection give 2, 4, 8, 16, 32 and then 60 s,
  // since 64 is over the cap. At 60 the pause drawn below lies between 30000 and 60000 ms.
  backoffSeconds_ = attempt == Attempt::kServed ? 1 : std::min(backoffSeconds_ * 2, options_.reconnectMaxSeconds);
  const int ms = backoffSeconds_ * 1000;
  return std::chrono::milliseconds(std::uniform_int_distribution<int>(ms / 2, ms)(jitter_));
}

MqttPublisher::Attempt MqttPublisher::ConnectAndServe() {
  std::string error;
  // Made before the lock is taken, because it reads files and would hold up the threads that
  // publish.
  mosquitto* client = NewClient(&error);
  std::unique_lock<std::mutex> lock(mutex_);
  if (client == nullptr) {
    Report(LOG_ERR, "MQTT publishing cannot start: " + error + "; trying again");
    return Attempt::kFailed;
  }
  // The destructor may have run its part while the client was being made; it saw no connection, so
  // this attempt has to end here.
  if (stopping_) {
    lock.unlock();
    mosquitto_destroy(client);
    return Attempt::kFailed;
  }
  client_ = client;
  answered_ = accepted_ = false;
  attempts_ += 1;
  lock.unlock();
  // Runs without the lock, since the callbacks it triggers take the mutex themselves.
  const int rc = Serve(client);
  lock.lock();
  // A connection the broker closed counts as failed: the back-off keeps two
  // clients with one id from taking the session back and forth every second.
  closedByBroker_ = accepted_ && rc == MOSQ_ERR_CONN_LOST;
  // An attempt that was not accepted breaks the row, so only closes that follow each other
  // directly count as a takeover.
  if (!accepted_) closedInRow_ = 0;
  const bool served = accepted_ && !closedByBroker_;
  // Flag and pointer are reset under the lock before the client is destroyed, so no publishing
  // thread can still use it.
  connected_ = false;
  client_ = nullptr;
  Requeue();
  lock.unlock();
  mosquitto_destroy(client);
  return served ? Attempt::kServed : Attempt::kFailed;
}

// Runs one connection until it ends, the broker does not answer in time or
// the publisher stops.
int MqttPublisher::Serve(mosquitto* client) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options_.connectTimeoutSeconds);
  errno = 0;
  tlsFailure_.Clear();
  int rc = mosquitto_connect_async(client, options_.broker.host.c_str(), options_.broker.port,
                                   options_.keepaliveSeconds);
  for (;;) {
    if (rc != MOSQ_ERR_SUCCESS) {
      // Saved first, because locking and building the log line may change errno.
      const int savedErrno = errno;
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return rc;
      if (accepted_ && rc == MOSQ_ERR_CONN_LOST && closedInRow_ > 0) return rc;  // a takeover, logged as one
      // After a refusal none of these branches applies: OnConnect has set answered_ and already
      // reported the reason.
      if (rc == MOSQ_ERR_TLS && !accepted_) {
        Report(LOG_ERR, "telemetry: no TLS connection to MQTT broker " + Broker() + ": " +
                            tlsFailure_.Cause(options_.broker.host) + "; trying again with back-off up to " +
                            std::to_string(options_.reconnectMaxSeconds) + " s");
      } else if (accepted_) {
        Report(LOG_WARNING, "telemetry: lost the MQTT broker " + Broker() + " (" + Cause(rc, savedErrno) +
                                "); events are kept until it returns");
      } else if (!answered_) {
        Report(LOG_WARNING, "telemetry: MQTT broker " + Broker() + " not reachable: " + Cause(rc, savedErrno) +
                                "; trying again with back-off up to " + std::to_string(options_.reconnectMaxSeconds) +
                                " s");
      }
      return rc;
    }
    bool connected = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      connected = connected_;
      // While still connected the loop goes on after a stop, so that "offline" and the disconnect
      // leave; OnDisconnect then clears the flag.
      if (stopping_ && !connected) return MOSQ_ERR_SUCCESS;
      if (!connected && !answered_ && std::chrono::steady_clock::now() >= deadline) {
        Report(LOG_WARNING, "telemetry: MQTT broker " + Broker() + " accepted the connection but did not answer in " +
                                std::to_string(options_.connectTimeoutSeconds) + " s; trying again");
        return MOSQ_ERR_SUCCESS;
      }
    }
    // A publish from the loop's thread wakes the client at once; the time-out
    // only paces the keep-alive once connected.
    errno = 0;
    // With a keep-alive of 60 s, a connected client waits up to 30000 ms per call; before that 200
    // ms, so that the checks above run often enough.
    rc = mosquitto_loop(client, connected ? options_.keepaliveSeconds * 1000 / 2 : kConnectingLoopMs, 1);
  }
}

void MqttPublisher::OnConnect(int reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  answered_ = true;
  if (reason != 0) {
    const bool credentials = reason == MQTT_RC_BAD_USERNAME_OR_PASSWORD || reason == MQTT_RC_NOT_AUTHORIZED;
    Report(LOG_ERR, "telemetry: MQTT broker " + Broker() + " refused the connection: " +
                        mosquitto_reason_string(reason) +
                        (credentials ? " (check mqtt-username and mqtt-password-file)" : ""));
    return;
  }
  if (stopping_) {
    // The stop came while the connection was being set up, when the destructor had nothing to
    // disconnect. connected_ stays false, so Serve returns on its next round.
    mosquitto_disconnect(client_);
    return;
  }
  // Still describes the previous connection; ConnectAndServe sets it anew only when this one has
  // ended.
  if (closedByBroker_) {
    NoteTakeover();
  } else {
    closedInRow_ = 0;
    Log(LOG_NOTICE, "telemetry: connected to MQTT broker " + Broker());
  }
  connected_ = accepted_ = true;
  // Lets the next outage be logged even if its cause is the same as last time.
  reported_.clear();
  // Needed on every connection, because a clean session starts without subscriptions.
  if (!subscription_.topic.empty()) mosquitto_subscribe(client_, nullptr, subscription_.topic.c_str(), kQos);
  SendLocked();
}

void MqttPublisher::OnMessage(const std::string& topic, const std::string& payload) {
  // Called without the mutex, so that the handler may call Publish, which locks it.
  if (topic == subscription_.topic) subscription_.onMessage(payload);
}

void MqttPublisher::Publish(Message message) {
  std::lock_guard<std::mutex> lock(mutex_);
  Enqueue(std::move(message), false);
}

void MqttPublisher::OnDisconnect(int) {
  std::lock_guard<std::mutex> lock(mutex_);
  connected_ = false;
}

// The broker closes a connection it accepted, and accepts the next one at
// once: another client took the session with the same client id. Twice in a
// row rules out a broker restart.
void MqttPublisher::NoteTakeover() {
  // The first close is logged as a lost broker and the connection after it raises the count to 1.
  // If that one is closed too, the next raises it to 2, and the takeover is counted.
  if (++closedInRow_ < 2) return;
  // Counted before the interval check, so the number in the log includes the takeovers that were
  // not logged.
  takeovers_ += 1;
  const auto now = std::chrono::steady_clock::now();
  if (now - takeoverLogged_ < kTakeoverLogInterval) return;
  takeoverLogged_ = now;
  Log(LOG_ERR, "telemetry: MQTT broker " + Broker() + " keeps closing the connection of kavreld-" + options_.hostId +
                   " and accepting the next: another client took this machine's session over (" +
                   std::to_string(static_cast<int64_t>(takeovers_)) +
                   " times so far); two machines share host-id " + options_.hostId +
                   "? Give each its own host-id, or its own /etc/machine-id on cloned images (see kavreld(8))");
}

void MqttPublisher::OnPublished(int mid) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = outbox_.begin(); it != outbox_.end(); ++it) {
    if (it->mid != mid) continue;
    if (it->event) --events_;
    outbox_.erase(it);
    // The acknowledgement frees a place in the window, which SendLocked fills below.
    --inFlight_;
    published_ += 1;
    break;
  }
  SendLocked();
}

// Hands the broker the outbox's next messages, in order, up to the window.
void MqttPublisher::SendLocked() {
  for (Outgoing& out : outbox_) {
    if (!connected_ || inFlight_ >= kInFlightWindow) return;
    if (out.mid != kUnsent) continue;
    const Message& message = out.message;
    int mid = 0;
    // The mutex is held until the id is stored, so an acknowledgement arriving at once waits in
    // OnPublished and then finds its entry.
    const int rc = mosquitto_publish(client_, &mid, message.topic.c_str(), static_cast<int>(message.payload.size()),
                                     message.payload.data(), kQos, message.retain);
    if (rc != MOSQ_ERR_SUCCESS) return;  // the connection is going; the thread notices
    out.mid = mid;
    ++inFlight_;
  }
}

// After a connection: what it did not acknowledge goes again, in its place,
// but a state that a newer one of its topic follows is dropped.
void MqttPublisher::Requeue() {
  std::map<std::string, int> later;  // states per topic still to come
  for (const Outgoing& out : outbox_) later[out.message.topic] += out.event ? 0 : 1;
  for (auto it = outbox_.begin(); it != outbox_.end();) {
    // For state A1, event E and state A2 of A1's topic, the count starts at 2. A1 lowers it to 1
    // and is dropped, E stays, and A2 lowers it to 0 and stays. Events are never removed here, so
    // events_ remains right.
    const bool superseded = !it->event && --later[it->message.topic] > 0;
    if (superseded) {
      it = outbox_.erase(it);
      continue;
    }
    it->mid = kUnsent;
    ++it;
  }
  // Matches the entries, which are all unsent again; the old message ids mean nothing to the next
  // client.
  inFlight_ = 0;
  // "online" leads on the next connection.
  outbox_.remove_if([this](const Outgoing& out) { return out.message.topic == StatusTopic(options_.hostId); });
  outbox_.push_front({{StatusTopic(options_.hostId), kOnline, true}, false, kUnsent});
}

void MqttPublisher::Enqueue(Message message, bool event) {
  if (event) {
    if (events_ >= options_.queueLimit) {
      // Entries in flight are passed over, because the broker may already have them. If every
      // queued event is in flight, none is dropped and the new one goes over the limit.
      const auto oldest = std::find_if(outbox_.begin(), outbox_.end(),
                                       [](const Outgoing& out) { return out.event && out.mid == kUnsent; });
      if (oldest != outbox_.end()) {
        outbox_.erase(oldest);
        --events_;
        dropped_ += 1;
      }
    }
    ++events_;
  } else {
    // A state not yet sent is replaced; one in flight stays ahead of the new one.
    outbox_.remove_if([&](const Outgoing& out) { return out.mid == kUnsent && out.message.topic == message.topic; });
  }
  outbox_.push_back({std::move(message), event, kUnsent});
  SendLocked();
}

void MqttPublisher::Report(int priority, const std::string& problem) {
  // Compares with the last text only, so a change of cause during an outage is logged at once.
  if (problem == reported_) return;  // once per outage and cause
  reported_ = problem;
  Log(priority, problem);
}

void MqttPublisher::OnGroup(const GroupResult& result) {
  // A result the filter holds back is not built or queued. The message is also made before the
  // lock is taken, to hold it briefly.
  if (!stateFilter_.Admit(result, StateFilter::Clock::now())) return;
  Message message = StateMessage(options_.hostId, result, options_.texts);
  std::lock_guard<std::mutex> lock(mutex_);
  Enqueue(std::move(message), false);
}

void MqttPublisher::OnEvent(const Event& event) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The number is drawn under the same lock that queues the event, so the sequence follows the
  // order in the outbox.
  Enqueue(EventMessage(options_.hostId, event, ++eventSeq_, runId_, options_.texts), true);
}

std::vector<prometheus::MetricFamily> MqttPublisher::Collect() const {
  std::lock_guard<std::mutex> lock(mutex_);
  using prometheus::MetricType;
  // The queued events include those in flight: an event leaves the count when it is acknowledged
  // or dropped, not when it is sent.
  return {
      Family("kavrel_mqtt_connected", "Whether the MQTT broker is connected.", MetricType::Gauge,
             {Sample(connected_ ? 1 : 0)}),
      Family("kavrel_mqtt_events_queued", "Events the MQTT broker has not acknowledged yet.", MetricType::Gauge,
             {Sample(static_cast<double>(events_))}),
      Family("kavrel_mqtt_events_dropped_total", "Events dropped while the MQTT broker was unreachable (queue full).",
             MetricType::Counter, {CounterSample(dropped_)}),
      Family("kavrel_mqtt_messages_published_total", "Messages the MQTT broker acknowledged.", MetricType::Counter,
             {CounterSample(published_)}),
      Family("kavrel_mqtt_connection_attempts_total", "Connections to the MQTT broker begun.", MetricType::Counter,
             {CounterSample(attempts_)}),
      Family("kavrel_mqtt_session_takeovers_total",
             "Times another client with this machine's MQTT client id took its session over (a shared host-id).",
             MetricType::Counter, {CounterSample(takeovers_)}),
  };
}

}  // namespace kavreld::telemetry
