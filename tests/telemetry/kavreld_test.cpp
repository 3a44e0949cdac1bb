// SPDX-License-Identifier: MIT
// kavreld's telemetry as an integrator meets it: the real service on the
// simulated controller, a real mosquitto broker with a subscriber, /metrics
// checked by promtool and scraped by a real Prometheus server.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include <set>
#include <sstream>

#include "catalogue.h"
#include "frame.h"
#include "harness.h"
#include "poll_plan.h"
#include "protocol.h"
#include "service_fixture.h"

namespace {

using nlohmann::json;
using namespace telemetry_test;

// Goes into the configuration as host-id and so into each topic and the client id kavreld-test.
// The takeover test quotes it in a log line ("host-id test?"), so that text changes with it.
constexpr const char* kHost = "test";
constexpr int kPollSeconds = 1;
// Longer than kPollSeconds, so that the slower asking of a silent controller can be told from
// normal polling. One expected log line spells it out as "every 3 s".
constexpr int kRetrySeconds = 3;

// Topic("state/power") is "kavrel/test/state/power", which lies under the kavrel/# that Subscriber
// listens to.
std::string Topic(const std::string& rest) { return std::string("kavrel/") + kHost + "/" + rest; }

// With exceptions off, text that is not JSON parses to a discarded value instead of throwing here.
// Indexing the returned temporary by a key its object lacks gives null, so a check written on it
// is just false for that message.
json Payload(const MqttMessage& message) { return json::parse(message.payload, nullptr, false); }

// The members are built with the fixture object, and SetUp runs after that. By the time kavreld is
// started the broker has its port, and the virtual hooks called from ConfigText reach the derived
// test classes.
class TelemetryTest : public kavreld_test::ServiceTest {
 protected:
  // Port 0 for metrics lets the system choose a free one, which MetricsPort then reads from the
  // log. The short keep-alive and reconnect limit keep the outage tests within their waits.
  // ExtraConfig comes last, after a line end.
  std::string ConfigText() const override {
    return "poll = " + std::to_string(kPollSeconds) + "\npoll-down-retry = " + std::to_string(kRetrySeconds) +
           "\nmetrics = 127.0.0.1:0\nmqtt = mqtt://127.0.0.1:" + std::to_string(BrokerPort()) +
           "\nhost-id = " + kHost + "\nmqtt-reconnect-max = 1\nmqtt-keepalive = 5\n" + ExtraConfig();
  }
  // Further configuration lines for a derived fixture; each must end with its own newline.
  virtual std::string ExtraConfig() const { return ""; }
  // Where kavreld is told to connect. Overriding it leaves broker_ in place, and Subscribe still
  // goes to broker_.
  virtual int BrokerPort() const { return broker_->port(); }

  // kavreld logs the port it took.
  int MetricsPort() {
    // The port is read from the first "(port " in the log; std::stoi stops at the first character
    // that is no digit. Without the marker the result is 0. The wait is an EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    const std::string marker = "(port ";
    EXPECT_TRUE(WaitForLog(marker)) << Log();
    const std::string log = Log();
    const size_t at = log.find(marker);
    return at == std::string::npos ? 0 : std::stoi(log.substr(at + marker.size()));
  }
  // Each call is a new scrape, and no answer becomes an empty text. Samples that must belong
  // together have to be read from one saved result, not from two calls.
  std::string Metrics() { return HttpGet(MetricsPort(), "/metrics").value_or(""); }
  // Scrapes again and again until the sample equals the value exactly. A missing series is an
  // empty optional, which is unequal to any number, so it counts as not there yet.
  bool MetricsShow(const std::string& series, double value) {
    return WaitFor([&] { return SampleValue(Metrics(), series) == value; });
  }

  // Returns only after the wait for the subscription, so what a test triggers next is not sent
  // before the broker knows this subscriber.
  std::unique_ptr<Subscriber> Subscribe() {
    auto subscriber = std::make_unique<Subscriber>(broker_->port());
    EXPECT_TRUE(subscriber->WaitSubscribed());
    return subscriber;
  }

  // Declared before broker_, which keeps a reference to it: members are built in this order and
  // destroyed in reverse, so the broker goes before its directory does.
  TempDir tmp_;
  // Up before kavreld starts (the fixture's SetUp starts kavreld).
  std::unique_ptr<Broker> broker_ = std::make_unique<Broker>(tmp_);
};

class TextsTest : public TelemetryTest {
 protected:
  std::string ExtraConfig() const override { return "mqtt-texts = yes\n"; }
};

TEST_F(TextsTest, SupplyVoltageReachesMetricsMqttAndPrometheus) {
  auto subscriber = Subscribe();
  // The metrics port must be known before the server starts, since its scrape target is fixed at
  // construction.
  Prometheus prometheus(tmp_, MetricsPort());
  // The simulator starts at 12.3 V. Seeing that value first makes the 11.8 V below a change that
  // went through a poll. The simulator takes tenths of a volt: 118 is 11.8 V.
  EXPECT_TRUE(MetricsShow("kavrel_input_voltage_volts", 12.3)) << Metrics();
  Sim("set supply-voltage 118");

  EXPECT_TRUE(MetricsShow("kavrel_input_voltage_volts", 11.8)) << Metrics();
  EXPECT_EQ(SampleValue(Metrics(), "kavrel_up"), 1);
  EXPECT_EQ(SampleValue(Metrics(), "kavrel_poe_port_power_watts{port=\"1\"}"), 6);
  std::string promtool;
  EXPECT_EQ(PromtoolCheck(Metrics(), &promtool), 0) << promtool;

  // Earlier states on this topic can still carry 12.3, so the wait is for the value and not for
  // the first message.
  const auto state = subscriber->WaitOn(Topic("state/power"), [](const MqttMessage& m) {
    return Payload(m)["values"]["input_voltage_volts"] == 11.8;
  });
  ASSERT_TRUE(state.has_value());
  const json payload = Payload(*state);
  EXPECT_EQ(payload["texts"]["input_voltage_volts"], "11.8 V");
  EXPECT_EQ(payload["values"]["ignition_on"], 1);
  EXPECT_EQ(payload["up"], true);
  EXPECT_TRUE(state->retain || !subscriber->On(Topic("state/power")).empty());

  // Prometheus has to scrape the new value before a query can return it, hence a longer limit than
  // the default.
  EXPECT_TRUE(WaitFor([&] { return prometheus.Query("kavrel_input_voltage_volts") == 11.8; },
                      std::chrono::seconds(60)));
}

TEST_F(TextsTest, NotificationsArePublishedAsEventsWithTheUtilitysTexts) {
  auto subscriber = Subscribe();
  // The value is a set of bits: 3 is 1 + 2 and gives two alarm texts, 9 is 8 + 1 and gives two
  // battery texts. The key notification is sent without a value.
  Sim("notify alarm 3");
  Sim("notify key");
  Sim("notify battery 9");

  const auto alarm = subscriber->WaitOn(Topic("event/alarm"), [](const MqttMessage&) { return true; });
  ASSERT_TRUE(alarm.has_value());
  const json payload = Payload(*alarm);
  EXPECT_EQ(payload["kind"], "alarm");
  EXPECT_EQ(payload["value"], 3);
  EXPECT_EQ(payload["texts"], json::array({"Over voltage", "Lower voltage"}));
  // Only the length is compared, 24 characters: UTC with milliseconds and a closing Z. The time
  // itself differs with each run.
  EXPECT_EQ(payload["time"].get<std::string>().size(), std::string("2026-12-15T10:43:29.120Z").size());
  // A retained event would be handed to each later subscriber as if it had just happened.
  EXPECT_FALSE(alarm->retain);

  const auto key = subscriber->WaitOn(Topic("event/key"), [](const MqttMessage&) { return true; });
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(Payload(*key)["texts"], json::array({"Sleep Key"}));
  const auto battery = subscriber->WaitOn(Topic("event/battery"), [](const MqttMessage&) { return true; });
  ASSERT_TRUE(battery.has_value());
  EXPECT_EQ(Payload(*battery)["texts"], json::array({"Low Backup Battery", "Vin Lost"}));

  // The same bits as in texts, this time as the names that also label the kavrel_events_total
  // series.
  EXPECT_EQ(Payload(*alarm)["events"], json::array({"alarm-over-voltage", "alarm-lower-voltage"}));
  EXPECT_EQ(Payload(*key)["events"], json::array({"sleep-key"}));
  // One notification with two bits set counts once here, and once in the series of each of its
  // events below.
  EXPECT_TRUE(MetricsShow("kavrel_notifications_total{kind=\"alarm\"}", 1)) << Metrics();
  EXPECT_EQ(SampleValue(Metrics(), "kavrel_events_total{kind=\"alarm\",event=\"alarm-lower-voltage\"}"), 1)
      << Metrics();
  // An event that has not happened is exported as 0 rather than left out.
  EXPECT_EQ(SampleValue(Metrics(), "kavrel_events_total{kind=\"alarm\",event=\"alarm-fan-error\"}"), 0)
      << Metrics();
}

// The supply voltage's dead band is 0.2 V: 12.3 V to 12.2 V is not worth a
// message, 12.3 V to 11.8 V is.
TEST_F(TelemetryTest, AStateIsPublishedWhenAValueMovesByItsDeadBand) {
  auto subscriber = Subscribe();
  // The lambda returns a copy: its deduced return type drops the reference, which would point into
  // the parsed temporary.
  const auto voltage = [](const MqttMessage& m) { return Payload(m)["values"]["input_voltage_volts"]; };
  ASSERT_TRUE(subscriber->WaitOn(Topic("state/power"), [&](const MqttMessage& m) { return voltage(m) == 12.3; }));
  Sim("set supply-voltage 122");
  // Seeing 12.2 in the metrics proves that a poll has read it, so the service had its chance to
  // publish. Without this wait the simulator could move on to 11.8 before any poll met 12.2, and
  // the test would prove nothing.
  ASSERT_TRUE(MetricsShow("kavrel_input_voltage_volts", 12.2)) << Metrics();
  Sim("set supply-voltage 118");
  ASSERT_TRUE(subscriber->WaitOn(Topic("state/power"), [&](const MqttMessage& m) { return voltage(m) == 11.8; }));

  std::vector<json> voltages;
  for (const MqttMessage& message : subscriber->On(Topic("state/power"))) {
    voltages.push_back(voltage(message));
    // This fixture leaves mqtt-texts unset, so the states carry numbers only.
    EXPECT_FALSE(Payload(message).contains("texts")) << message.payload;
  }
  // The whole list is compared, so a message for 12.2 fails the test, and so does a repeated
  // state. 12.2 is 0.1 V from the last published value, 11.8 is 0.5 V from it.
  EXPECT_EQ(voltages, (std::vector<json>{12.3, 11.8}));
}

class FullStateTest : public TelemetryTest {
 protected:
  std::string ExtraConfig() const override { return "mqtt-full-state-interval = 1\n"; }
};

TEST_F(FullStateTest, AnUnchangedStateIsPublishedAgainAtTheFullStateInterval) {
  auto subscriber = Subscribe();
  // Nothing in this test changes a PoE value, so a change can account for the first message only;
  // the ones after it have to come from the interval.
  ASSERT_TRUE(WaitFor([&] { return subscriber->On(Topic("state/poe")).size() >= 3; })) << Log();
  const std::vector<MqttMessage> states = subscriber->On(Topic("state/poe"));
  for (const MqttMessage& message : states) EXPECT_EQ(Payload(message)["values"], Payload(states.front())["values"]);
}

// A telemetry setting that cannot work is logged with its cause, not as an
// unreachable broker, a lost one or a port in use; the same TLS broker with
// the right CA is the control that the certificates themselves are sound.
TEST_F(TelemetryTest, SettingsThatCannotWorkAreLoggedWithTheirCause) {
  // The TLS and password brokers get a directory of their own, apart from the fixture's broker in
  // tmp_.
  TempDir brokers;
  MakeCertificates(brokers);
  // Listener options for a broker that presents the named certificate; the .pem and .key files
  // share that stem.
  const auto tlsWith = [&](const std::string& certificate) {
    return "allow_anonymous true\ncafile " + brokers.File("ca.pem") + "\ncertfile " + brokers.File(certificate + ".pem") +
           "\nkeyfile " + brokers.File(certificate + ".key") + "\n";
  };
  const Broker named(brokers, "named", tlsWith("named"));
  const Broker otherName(brokers, "other-name", tlsWith("other-name"));
  const Broker locked(brokers, "locked",
                      "allow_anonymous false\npassword_file " + MakePasswordFile(brokers, "vehicle", "right") + "\n");
  // Points kavreld at a broker over TLS, with the CA file it is to check the broker's certificate
  // against.
  const auto mqtts = [](const Broker& broker, const std::string& ca) {
    return "mqtt = mqtts://127.0.0.1:" + std::to_string(broker.port()) + "\nmqtt-ca-file = " + ca + "\n";
  };
  const std::string wrongPassword = tmp_.File("wrong-password");
  kavreld_test::WriteFile(wrongPassword, "wrong\n");

  // Each row is the setting under test and the text the log must then hold. Two rows speak mqtts
  // to the fixture's plain broker: the first stops at the missing CA file, the second gets as far
  // as the handshake. The last row differs from the stranger-ca row only in its CA file. Some
  // texts include the wording of the TLS library or the system, and change if that does.
  const struct {
    std::string config;
    const char* logged;
  } cases[] = {
      {"metrics = [::1]:0\n", "cannot listen on IPv6"},
      {mqtts(*broker_, tmp_.File("missing-ca.pem")), "cannot be read (No such file or directory); trying again"},
      {mqtts(*broker_, brokers.File("ca.pem")), "the TLS handshake failed: unexpected eof while reading; is this a TLS port"},
      {mqtts(named, brokers.File("stranger-ca.pem")), "the broker's certificate is not signed by a CA of mqtt-ca-file"},
      {mqtts(otherName, brokers.File("ca.pem")), "the broker's certificate does not name 127.0.0.1"},
      {"mqtt = mqtt://127.0.0.1:" + std::to_string(locked.port()) +
           "\nmqtt-username = vehicle\nmqtt-password-file = " + wrongPassword + "\n",
       "refused the connection: Not authorized (check mqtt-username and mqtt-password-file)"},
      {mqtts(named, brokers.File("ca.pem")), "connected to MQTT broker 127.0.0.1:"},
  };
  // The fixture has already started kavreld with its usual configuration. It must be stopped
  // before the file is rewritten and the service started for each row.
  ASSERT_EQ(StopKavreld(), 0) << Log();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    // Replaces the whole configuration, so nothing from ConfigText applies here, neither the
    // host-id nor the metrics address.
    kavreld_test::WriteFile(Path("kavreld.conf"), "mqtt-reconnect-max = 1\n" + c.config);
    StartKavreld();
    EXPECT_TRUE(WaitForLog(c.logged)) << Log();
    // Checked once the expected line is there: the real cause must not be accompanied by one of
    // the general messages.
    EXPECT_EQ(Log().find("not reachable"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("lost the MQTT broker"), std::string::npos) << Log();
    // Most rows leave kavreld trying again and again, and it still has to end with exit status 0.
    EXPECT_EQ(StopKavreld(), 0) << Log();
  }
}

// A counter that appears only at its first event starts at 1, and rate() and
// increase() never see that event.
TEST_F(TelemetryTest, TheFirstAlarmIsAnIncreaseForPrometheus) {
  Prometheus prometheus(tmp_, MetricsPort());
  // The selector names only the event label; PromQL then matches the series whatever its kind
  // label is.
  const std::string overVoltage = "kavrel_events_total{event=\"alarm-over-voltage\"}";
  // increase() needs at least two samples in its window, and they must be stored before the alarm
  // so that the step from 0 to 1 lies between samples.
  ASSERT_TRUE(WaitFor([&] { return prometheus.Query("count_over_time(" + overVoltage + "[1m])") >= 2; },
                      std::chrono::seconds(60)));
  EXPECT_EQ(prometheus.Query(overVoltage), 0);
  EXPECT_EQ(prometheus.Query("kavrel_notifications_total{kind=\"battery\"}"), 0);
  Sim("notify alarm 1");
  // Tested for more than 0, not for 1: Prometheus extrapolates to the edges of the window, so a
  // single event can come out as a fraction other than 1.
  EXPECT_TRUE(WaitFor([&] { return prometheus.Query("increase(" + overVoltage + "[1m])") > 0; },
                      std::chrono::seconds(60)));
}

class SmallQueueTest : public TelemetryTest {
 protected:
  std::string ExtraConfig() const override { return "mqtt-queue = 3\n"; }
};

TEST_F(SmallQueueTest, EventsOfABrokerOutageArriveInOrderWithTheOldestDropped) {
  auto subscriber = Subscribe();
  // Waits until kavreld is connected; otherwise there would be no connection to lose below.
  ASSERT_TRUE(subscriber->WaitOn(Topic("status"), [](const MqttMessage& m) { return m.payload == "online"; }));
  broker_->Stop();
  // Alarms sent before kavreld has noticed the loss could go into the old connection instead of
  // the queue, and the counts below would not hold.
  ASSERT_TRUE(WaitForLog("lost the MQTT broker")) << Log();

  // Five events for three places: 1 and 2 are pushed out, while 4, 8 and 16 stay. Each value is a
  // different single bit, so the values tell the events apart.
  for (const int value : {1, 2, 4, 8, 16}) Sim("notify alarm " + std::to_string(value));
  EXPECT_TRUE(MetricsShow("kavrel_mqtt_events_dropped_total", 2)) << Metrics();
  EXPECT_EQ(SampleValue(Metrics(), "kavrel_mqtt_events_queued"), 3);

  broker_->Start();
  // 16 was sent last, so once it is here the earlier ones must have come too if the order was
  // kept.
  ASSERT_TRUE(subscriber->WaitOn(Topic("event/alarm"), [](const MqttMessage& m) { return Payload(m)["value"] == 16; }))
      << Log();
  std::vector<int> values;
  for (const MqttMessage& message : subscriber->On(Topic("event/alarm"))) values.push_back(Payload(message)["value"]);
  EXPECT_EQ(values, (std::vector<int>{4, 8, 16}));
  EXPECT_TRUE(MetricsShow("kavrel_mqtt_events_queued", 0));
}

// A broker behind a partition: frozen while kavreld's keep-alive runs out and
// it tries again, then back with every connection it held.
class PartitionTest : public TelemetryTest {
 protected:
  // The expected log line quotes this limit as "in 1 s".
  std::string ExtraConfig() const override { return "mqtt-connect-timeout = 1\n"; }
};

TEST_F(PartitionTest, AfterAFrozenBrokerEventsKeepTheirOrderAndStatesNeverGoBack) {
  auto subscriber = Subscribe();
  // Both waits make sure that the session is up and a first state is out before the broker
  // freezes, so the events below start on a live connection.
  ASSERT_TRUE(subscriber->WaitOn(Topic("status"), [](const MqttMessage& m) { return m.payload == "online"; }));
  ASSERT_TRUE(subscriber->WaitOn(Topic("state/power"), [](const MqttMessage&) { return true; }));

  // The stopped process answers nothing, yet the kernel still completes new TCP connections for
  // its listening socket. That is why a retry is accepted and then times out, instead of being
  // refused.
  broker_->Freeze();
  Sim("notify alarm 1");  // sent into the frozen connection
  Sim("notify alarm 2");
  Sim("set supply-voltage 118");
  // In milliseconds, and well above the configured keep-alive of 5 s.
  constexpr int kKeepaliveRunsOutMs = 30000;
  ASSERT_TRUE(WaitForLog("lost the MQTT broker", kKeepaliveRunsOutMs)) << Log();
  // The alarms are spread over the stages of the outage: 1 and 2 before the loss is noticed, 4
  // after it, and 8 after a new connection has gone unanswered.
  Sim("notify alarm 4");
  ASSERT_TRUE(WaitForLog("accepted the connection but did not answer in 1 s", kKeepaliveRunsOutMs)) << Log();
  Sim("notify alarm 8");
  Sim("set supply-voltage 121");
  // Two more attempts leave several abandoned connections waiting at the frozen broker. On thawing
  // it meets what was sent on them together with the live one, which is the case that could
  // disturb the order.
  const double attempts = SampleValue(Metrics(), "kavrel_mqtt_connection_attempts_total").value_or(0);
  EXPECT_TRUE(WaitFor([&] {
    return SampleValue(Metrics(), "kavrel_mqtt_connection_attempts_total").value_or(0) >= attempts + 2;
  })) << Metrics();
  broker_->Thaw();

  ASSERT_TRUE(subscriber->WaitOn(Topic("event/alarm"), [](const MqttMessage& m) { return Payload(m)["value"] == 8; }))
      << Log();
  // 121 is 12.1 V, the last value set. The 11.8 V in between may or may not have been published,
  // so the test does not ask for it.
  ASSERT_TRUE(subscriber->WaitOn(Topic("state/power"), [](const MqttMessage& m) {
    return Payload(m)["values"]["input_voltage_volts"] == 12.1;
  })) << Log();
  // Later polls bring more states; the alarms have all arrived by now.
  std::vector<int> values;
  std::vector<uint64_t> seqs;
  std::set<std::string> ids;
  for (const MqttMessage& message : subscriber->On(Topic("event/alarm"))) {
    const json payload = Payload(message);
    // An event sent into the frozen connection can be sent again after the reconnect, and QoS 1
    // allows duplicates. Only the first arrival of each id counts for the order.
    if (!ids.insert(payload["id"].get<std::string>()).second) continue;  // a duplicate, recognised by its id
    values.push_back(payload["value"]);
    seqs.push_back(payload["seq"]);
  }
  EXPECT_EQ(values, (std::vector<int>{1, 2, 4, 8}));
  EXPECT_TRUE(std::is_sorted(seqs.begin(), seqs.end()));

  // The times have one fixed-width UTC format, so comparing them as text compares them in time.
  // The empty string sorts before any of them, which lets the first state pass.
  std::string previous;
  for (const MqttMessage& message : subscriber->On(Topic("state/power"))) {
    const std::string time = Payload(message)["time"];
    EXPECT_LE(previous, time) << "a state older than the one before it";
    previous = time;
  }
  // An "offline" here would be the last will of an old connection, published although kavreld is
  // running.
  for (const MqttMessage& message : subscriber->On(Topic("status"))) EXPECT_EQ(message.payload, "online");
  // A new subscriber gets the retained state, so this checks that the newest one, 12.1 V, is what
  // the broker kept.
  Subscriber later(broker_->port());
  EXPECT_TRUE(later.WaitOn(Topic("state/power"), [](const MqttMessage& m) {
    return m.retain && Payload(m)["values"]["input_voltage_volts"] == 12.1;
  }));
}

// Another machine with the same host id: its client takes the session over.
TEST_F(TelemetryTest, AnotherClientWithThisHostIdIsLoggedAsATakeover) {
  auto subscriber = Subscribe();
  ASSERT_TRUE(subscriber->WaitOn(Topic("status"), [](const MqttMessage& m) { return m.payload == "online"; }));
  // Uses kavreld's own client id. A broker allows one connection for each id, so it closes
  // kavreld's when this one connects.
  Process twin({"mosquitto_sub", "-V", "5", "-p", std::to_string(broker_->port()), "-i", std::string("kavreld-") + kHost,
                "-t", "twin"},
               tmp_.File("twin.log"));
  EXPECT_TRUE(WaitForLog("another client took this machine's session over")) << Log();
  EXPECT_TRUE(WaitForLog("two machines share host-id test?")) << Log();
  // At least 1 rather than exactly 1: both clients may reconnect and take the session from each
  // other more than once.
  EXPECT_GE(SampleValue(Metrics(), "kavrel_mqtt_session_takeovers_total").value_or(0), 1) << Metrics();
  twin.Stop(SIGTERM);
  // The takeover must not leave an "offline" behind while the service still runs.
  for (const MqttMessage& message : subscriber->On(Topic("status"))) EXPECT_EQ(message.payload, "online");
}

// A listener that accepts connections and never says a word.
class SilentListener {
 public:
  // Nothing here calls accept: the kernel completes the connection from the listen backlog, so a
  // client sees an open connection on which no byte arrives.
  SilentListener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 at this point, so bind picks a free one. getsockname then fills in the
    // address, with the length passed both in and out, and the chosen port is read from it.
    socklen_t length = sizeof address;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(fd_, 16);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

class SilentBrokerTest : public TelemetryTest {
 protected:
  // Sends kavreld to the silent listener. The listener is a member, so it is already listening
  // when SetUp writes the configuration.
  int BrokerPort() const override { return silent_.port(); }
  std::string ExtraConfig() const override { return "mqtt-connect-timeout = 1\n"; }
  SilentListener silent_;
};

TEST_F(SilentBrokerTest, ABrokerThatNeverAnswersIsLoggedAndDoesNotHoldUpTheStop) {
  EXPECT_TRUE(WaitForLog("accepted the connection but did not answer in 1 s; trying again")) << Log();
  // Three attempts show that the service goes on trying after a timeout instead of giving up or
  // hanging in one attempt.
  EXPECT_TRUE(WaitFor([&] {
    return SampleValue(Metrics(), "kavrel_mqtt_connection_attempts_total").value_or(0) >= 3;
  })) << Metrics();
  // The stop can fall in the middle of an unanswered attempt and must still end with status 0.
  EXPECT_EQ(StopKavreld(), 0) << Log();
}

TEST_F(TelemetryTest, StatusIsOnlineThenOfflineByLastWillOnKill) {
  auto subscriber = Subscribe();
  ASSERT_TRUE(subscriber->WaitOn(Topic("status"), [](const MqttMessage& m) { return m.payload == "online"; }));
  // After SIGKILL the service can publish nothing itself. The "offline" has to come from the
  // broker, which sends the last will when the connection ends without a DISCONNECT.
  kavreld_.Signal(SIGKILL);
  kavreld_.Wait(20000);
  // The process was ended here and not through StopKavreld, so the flag is set by hand.
  stopped_ = true;
  EXPECT_TRUE(subscriber->WaitOn(Topic("status"), [](const MqttMessage& m) { return m.payload == "offline"; }));
  // Retained: a subscriber that comes later sees it too.
  Subscriber later(broker_->port());
  EXPECT_TRUE(later.WaitOn(Topic("status"), [](const MqttMessage& m) { return m.payload == "offline" && m.retain; }));
}

TEST_F(TelemetryTest, OrderlyStopLeavesStatusOffline) {
  auto subscriber = Subscribe();
  ASSERT_TRUE(subscriber->WaitOn(Topic("status"), [](const MqttMessage& m) { return m.payload == "online"; }));
  EXPECT_EQ(StopKavreld(), 0) << Log();
  Subscriber later(broker_->port());
  // A normal DISCONNECT makes the broker discard the last will, so after an orderly stop this
  // retained "offline" is one the service published itself.
  EXPECT_TRUE(later.WaitOn(Topic("status"), [](const MqttMessage& m) { return m.payload == "offline" && m.retain; }));
}

TEST_F(TelemetryTest, SilentControllerIsDownAndAskedOnlyNowAndThen) {
  auto subscriber = Subscribe();
  EXPECT_TRUE(MetricsShow("kavrel_up", 1)) << Metrics();
  // With "always" the fault lasts until "fault clear"; plain "fault silent" in the next test costs
  // one reply.
  Sim("fault silent always");
  ASSERT_TRUE(MetricsShow("kavrel_up", 0)) << Metrics();
  // A value that can no longer be read disappears from the metrics instead of staying at its last
  // reading.
  EXPECT_FALSE(SampleValue(Metrics(), "kavrel_input_voltage_volts").has_value()) << Metrics();
  // Behind the main board, nothing reaches the others: they are not up either.
  EXPECT_EQ(SampleValue(Metrics(), "kavrel_pse_up"), 0) << Metrics();
  EXPECT_EQ(SampleValue(Metrics(), "kavrel_battery_module_up"), 0) << Metrics();
  EXPECT_FALSE(SampleValue(Metrics(), "kavrel_poe_power_watts").has_value()) << Metrics();
  EXPECT_GE(SampleValue(Metrics(), "kavrel_transactions_total{outcome=\"timeout\",requester=\"kavreld\"}").value_or(0), 1)
      << Metrics();

  // Polling as usual would send 16 requests every second; down, one probe
  // every kRetrySeconds.
  const size_t before = sim_.RequestCount();
  const auto start = Clock::now();
  ASSERT_TRUE(WaitFor([&] { return sim_.RequestCount() >= before + 2; }, std::chrono::seconds(60)));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The allowance of 2 covers probes at the two ends of the span. Two requests 3 s apart pass, as
  // 2 is at most 3 / 3 + 2 = 3. At 16 requests a second, two seconds would bring 32 against a
  // limit of about 2.7.
  EXPECT_LE(static_cast<double>(sim_.RequestCount() - before), seconds / kRetrySeconds + 2) << seconds << " s";
  EXPECT_TRUE(WaitForLog("does not answer; asking again every 3 s")) << Log();
  // Down is published once, not at every poll.
  const auto down = [&] {
    // Counts the power states that say down and hold no values. It runs after at least two further
    // probes, so a message for each failed probe would show up as a count above 1.
    size_t n = 0;
    for (const MqttMessage& m : subscriber->On(Topic("state/power"))) {
      n += Payload(m)["up"] == false && Payload(m)["values"].empty() ? 1 : 0;
    }
    return n;
  };
  EXPECT_EQ(down(), 1u);

  // Recovery needs no restart: the next probe is answered, and the values return.
  Sim("fault clear");
  EXPECT_TRUE(MetricsShow("kavrel_up", 1)) << Metrics();
  EXPECT_TRUE(MetricsShow("kavrel_input_voltage_volts", 12.3)) << Metrics();
}

TEST_F(TelemetryTest, OneMissedReplyLeavesEveryValueAndTheControllerUp) {
  ASSERT_TRUE(MetricsShow("kavrel_up", 1)) << Metrics();
  // A group that has not yet been polled with success may have no sample, which reads as 0 here,
  // so the first wait is for more than 0.
  const auto lastSuccess = [&] {
    return SampleValue(Metrics(), "kavrel_last_poll_success_timestamp_seconds{group=\"power\"}").value_or(0);
  };
  ASSERT_TRUE(WaitFor([&] { return lastSuccess() > 0; })) << Metrics();
  const std::string timeoutSeries = "kavrel_transactions_total{outcome=\"timeout\",requester=\"kavreld\"}";
  // The starting count is kept because the series may already be above 0 or not there at all; only
  // an increase shows the missed reply.
  const double timeouts = SampleValue(Metrics(), timeoutSeries).value_or(0);
  Sim("fault silent");
  ASSERT_TRUE(WaitFor([&] { return SampleValue(Metrics(), timeoutSeries).value_or(0) > timeouts; })) << Metrics();
  // Taken after the timeout was counted, so the success awaited next is a poll later than the
  // miss.
  const double afterMiss = lastSuccess();
  // Asked again at the next poll, the value never went away.
  ASSERT_TRUE(WaitFor([&] { return lastSuccess() > afterMiss; })) << Metrics();
  // One saved scrape, so the checks below see the same moment.
  const std::string metrics = Metrics();
  EXPECT_EQ(SampleValue(metrics, "kavrel_up"), 1) << metrics;
  EXPECT_EQ(SampleValue(metrics, "kavrel_input_voltage_volts"), 12.3) << metrics;
  EXPECT_EQ(Log().find("does not answer"), std::string::npos) << Log();
}

// A TCP client of /metrics that sends the start of a request line and no more.
class HalfRequest {
 public:
  explicit HalfRequest(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // The 9 is the length of "GET /metr". MSG_NOSIGNAL turns a write to a connection already
    // closed into an error instead of a SIGPIPE that would end the test program.
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::send(fd_, "GET /metr", 9, MSG_NOSIGNAL) == 9;
  }
  ~HalfRequest() { ::close(fd_); }
  bool connected() const { return connected_; }
  // True once the server has closed the connection.
  bool Closed() {
    // Does not block: poll has a timeout of 0, and recv runs only when there is something to
    // report. A result of 0 is an orderly close and -1 a reset, and both count as closed. A byte
    // of an answer is consumed and counts as still open.
    pollfd ready{fd_, POLLIN, 0};
    char byte;
    return ::poll(&ready, 1, 0) == 1 && ::recv(fd_, &byte, 1, MSG_DONTWAIT) <= 0;
  }

 private:
  int fd_;
  bool connected_ = false;
};

TEST_F(TelemetryTest, HalfRequestsNeitherBlockScrapesNorStay) {
  const int port = MetricsPort();
  std::vector<std::unique_ptr<HalfRequest>> stalled;
  for (int i = 0; i < 3; ++i) {
    stalled.push_back(std::make_unique<HalfRequest>(port));
    ASSERT_TRUE(stalled.back()->connected());
  }
  // Asked while the three stalled connections are open, so a server that handled one client at a
  // time would not get to it.
  const auto scrape = HttpGet(port, "/metrics");
  ASSERT_TRUE(scrape.has_value());
  EXPECT_NE(scrape->find("kavrel_build_info"), std::string::npos);
  // The test keeps its ends open, so it is the server that has to close them.
  for (const auto& client : stalled) EXPECT_TRUE(WaitFor([&] { return client->Closed(); })) << "never timed out";
}

// Codes are states, as the simulator describes them: a backup battery
// status of 3 is discharging; a powered, plugged port is detected good.
TEST_F(TelemetryTest, CodesAreOneSeriesPerState) {
  Sim("set bat-backup-status 3");
  EXPECT_TRUE(MetricsShow("kavrel_battery_status{state=\"discharging\"}", 1)) << Metrics();
  const std::string metrics = Metrics();
  // The other states of a code stay as series at 0, so a change of state shows as one series
  // falling and another rising.
  EXPECT_EQ(SampleValue(metrics, "kavrel_battery_status{state=\"charged\"}"), 0) << metrics;
  // The raw code must not appear as a sample without a state label.
  EXPECT_FALSE(SampleValue(metrics, "kavrel_battery_status").has_value()) << metrics;
  EXPECT_EQ(SampleValue(metrics, "kavrel_poe_port_detection{port=\"1\",state=\"good\"}"), 1) << metrics;
  EXPECT_EQ(SampleValue(metrics, "kavrel_poe_port_detection{port=\"1\",state=\"open-circuit\"}"), 0) << metrics;
  std::string promtool;
  EXPECT_EQ(PromtoolCheck(metrics, &promtool), 0) << promtool;
}

TEST_F(TelemetryTest, ConnectedClientsAndServedRequestsAreCounted) {
  kavreld_test::RawClient client(ControlSocket());
  ASSERT_TRUE(client.connected());
  // A single read request. Its reply is awaited before the metrics are read, so the transaction is
  // complete when it is looked for.
  client.SendPacket(kavreld_test::ReadRequest(0x0B));
  ASSERT_TRUE(client.ReadPacket(10000).has_value());
  EXPECT_TRUE(MetricsShow("kavrel_clients", 1)) << Metrics();
  // One request of one client; the poller's are kavreld's own.
  EXPECT_EQ(SampleValue(Metrics(), "kavrel_transactions_total{outcome=\"reply\",requester=\"client\"}"), 1)
      << Metrics();
  // At least 1, because the service's own polls go on and their number depends on the timing.
  EXPECT_GE(SampleValue(Metrics(), "kavrel_transactions_total{outcome=\"reply\",requester=\"kavreld\"}").value_or(0),
            1);
  client.Close();
  EXPECT_TRUE(MetricsShow("kavrel_clients", 0)) << Metrics();
}

TEST_F(TelemetryTest, MissingBatteryModuleStopsOnlyItsGroup) {
  Sim("battery detach empty");
  EXPECT_TRUE(MetricsShow("kavrel_battery_module_up", 0)) << Metrics();
  EXPECT_FALSE(SampleValue(Metrics(), "kavrel_battery_temperature_celsius").has_value());
  EXPECT_EQ(SampleValue(Metrics(), "kavrel_up"), 1);
  // A new value, 240 for 24 V, has to arrive after the module is gone. That shows the power group
  // is still being polled and not just keeping its old sample.
  Sim("set supply-voltage 240");
  EXPECT_TRUE(MetricsShow("kavrel_input_voltage_volts", 24)) << Metrics();
}

// True when the exposition has this line, to the letter.
bool HasLine(const std::string& exposition, const std::string& line) {
  // rfind with position 0 matches only at the start of the text, for a first line with no newline
  // before it. Elsewhere a newline is needed on both sides, so "8.3" does not match inside
  // "8.300000000000001" or a longer name.
  return exposition.rfind(line + "\n", 0) == 0 || exposition.find("\n" + line + "\n") != std::string::npos;
}

class FleetValuesTest : public TelemetryTest {
 protected:
  std::string ExtraConfig() const override { return "poll-config = 1\npoll-gsensor = 1\n"; }
};

// Values set in the simulator, as /metrics prints them: a decimal as the
// controller gave it (8300 mV is 8.3, not 8.300000000000001), a code as its
// state, a delay index as its seconds.
TEST_F(FleetValuesTest, TheSimulatorsValuesAreExportedAsItGivesThem) {
  auto subscriber = Subscribe();
  // 5 is binary 0101, so inputs 1 and 3 are on; 8 is binary 1000, so only output 4 is on. 1234 is
  // in hundredths of a volt, 12.34 V, and delay index 4 stands for 1800 s. Switching the module's
  // ignition off starts the count-down checked below.
  for (const char* command : {"set mdi 5", "set mdo 8", "set watchdog-timeout 45", "set watchdog 128",
                              "set power-type 2", "set bat-supply-voltage 1234", "set bat-delay 4",
                              "set bat-voltage 8300", "set bat-ignition 0"}) {
    Sim(command);
  }
  const char* lines[] = {
      "kavrel_digital_input{input=\"1\"} 1",
      "kavrel_digital_input{input=\"2\"} 0",
      "kavrel_digital_input{input=\"3\"} 1",
      "kavrel_digital_output{output=\"1\"} 0",
      "kavrel_digital_output{output=\"4\"} 1",
      "kavrel_watchdog_enabled 1",
      "kavrel_watchdog_timeout_seconds 45",
      "kavrel_power_type{state=\"24v\"} 1",
      "kavrel_power_type{state=\"9-36v\"} 0",
      "kavrel_battery_module_ignition_on 0",
      "kavrel_battery_module_input_voltage_volts 12.34",
      "kavrel_battery_module_shutdown_delay_seconds 1800",
      "kavrel_battery_voltage_volts 8.3",
  };
  std::string metrics;
  // The groups are polled separately, so the new values need not arrive together. The wait is for
  // one scrape that holds every line, and that same text is used by the checks that follow.
  EXPECT_TRUE(WaitFor([&] {
    metrics = Metrics();
    return std::all_of(std::begin(lines), std::end(lines), [&](const char* line) { return HasLine(metrics, line); });
  })) << metrics;
  // After a timeout this names the lines that are missing, which the wait alone does not tell.
  for (const char* line : lines) EXPECT_TRUE(HasLine(metrics, line)) << line;

  // The count-down runs from the delay since the ignition went off.
  const double left = std::stod(Sim("get bat-delay-remaining"));
  const auto countdown = SampleValue(metrics, "kavrel_battery_module_shutdown_countdown_seconds");
  ASSERT_TRUE(countdown.has_value()) << metrics;
  EXPECT_LE(*countdown, 1800);
  // The metric was polled and scraped before the simulator was asked, so the two differ by the
  // time between; 30 s allows for a loaded machine.
  EXPECT_NEAR(*countdown, left, 30);
  // At rest the vehicle's Z axis reads about 1 g (256 counts, swaying by 20).
  const auto z = SampleValue(metrics, "kavrel_gsensor_acceleration_g{axis=\"z\"}");
  ASSERT_TRUE(z.has_value()) << metrics;
  // A sway of 20 counts is 20 / 256, about 0.08 g, which stays within the 0.1 allowed.
  EXPECT_NEAR(*z, 1, 0.1);
  std::string promtool;
  EXPECT_EQ(PromtoolCheck(metrics, &promtool), 0) << promtool;

  // The same values in the new groups' MQTT states, by metric name.
  EXPECT_TRUE(subscriber->WaitOn(Topic("state/io"), [](const MqttMessage& m) {
    const json values = Payload(m)["values"];
    // The whole objects are compared, so an extra or missing input fails. The input numbers are
    // text keys, as in the metric labels.
    return values["digital_input"] == json{{"1", 1}, {"2", 0}, {"3", 1}, {"4", 0}} &&
           values["digital_output"] == json{{"1", 0}, {"2", 0}, {"3", 0}, {"4", 1}};
  }));
  EXPECT_TRUE(subscriber->WaitOn(Topic("state/config"), [](const MqttMessage& m) {
    const json values = Payload(m)["values"];
    // MQTT carries the power type as its code, 2, where the metrics show the state "24v".
    return values["watchdog_enabled"] == 1 && values["watchdog_timeout_seconds"] == 45 && values["power_type"] == 2;
  }));
}

// A firmware table as the machine's firmware lays it out: a BIOS Information
// structure (type 0, 18 bytes, vendor string 1, version string 2) and the
// end of the table.
std::string SmbiosTable(const std::string& biosVersion) {
  // Bytes are given as lists and counted fills because a string made from a literal would end at
  // its first zero. These 6 bytes and the 12 zeros after them make the 18 bytes (0x12) the
  // structure states as its length.
  std::string table = {0x00, 0x12, 0x00, 0x00, 0x01, 0x02};
  table += std::string(12, '\0');
  // Each string ends with a zero byte, and one more zero closes the set, which is why two follow
  // the version.
  table += "Kavrel Test" + std::string(1, '\0') + biosVersion + std::string(2, '\0');
  table += std::string{0x7F, 0x04, 0x00, 0x00, 0x00, 0x00};
  return table;
}

class InfoTest : public TelemetryTest {
 protected:
  // Runs after the base class has built tmp_ and before SetUp starts kavreld, so both the file and
  // the variable are in place when the service starts.
  InfoTest() {
    tmp_.Write("smbios", SmbiosTable("KV-BIOS 1.07"));
    kavreldEnvironment_ = {"KAVREL_SMBIOS_TABLE=" + tmp_.File("smbios")};
  }
};

// The simulator's versions as kavrelctl shows them; the main board's read
// again when it answers after a silence.
TEST_F(InfoTest, VersionsAreAnInfoMetricAndARetainedMessageReadAgainWhenTheControllerIsBack) {
  const std::string mainboard =
      "kavrel_controller_info{controller=\"mainboard\",mcu_version=\"KRL4N03\",hw_version=\"A\",dtp_version=\"3\","
      "bl_version=\"2\",bios_version=\"KV-BIOS 1.07\"} 1";
  const std::string pse = "kavrel_controller_info{controller=\"pse\",version=\"5\"} 1";
  const std::string module =
      "kavrel_controller_info{controller=\"battery-module\",mcu_version=\"PMK_R03\",hw_version=\"A\","
      "dtp_version=\"1\",bl_version=\"1\"} 1";
  std::string metrics;
  // The controllers are read one by one, so the wait is for a single scrape holding the three
  // lines. HasLine compares to the letter, which fixes the order of the labels too.
  EXPECT_TRUE(WaitFor([&] {
    metrics = Metrics();
    return HasLine(metrics, mainboard) && HasLine(metrics, pse) && HasLine(metrics, module);
  })) << metrics;

  Sim("fault silent always");
  // The versions are changed only once the service holds the controller to be down. If the fault
  // were cleared earlier, there would be no return from a silence to make it read them again.
  ASSERT_TRUE(MetricsShow("kavrel_up", 0)) << Metrics();
  Sim("set mcu-version 42");
  Sim("set hw-version 2");
  Sim("fault clear");
  // Only the start of the line is given, up to the two labels that change: 42 becomes KRL4N42 and
  // hardware version 2 becomes C.
  const std::string updated = "kavrel_controller_info{controller=\"mainboard\",mcu_version=\"KRL4N42\",hw_version=\"C\"";
  EXPECT_TRUE(WaitFor([&] { return Metrics().find(updated) != std::string::npos; })) << Metrics();

  // Subscribes after the change, so what it receives first is the retained message. The check
  // waits for the one with the new version, in case the old one is still in place.
  Subscriber later(broker_->port());
  const auto info = later.WaitOn(Topic("info"), [](const MqttMessage& m) {
    const json controllers = Payload(m)["controllers"];
    return m.retain && controllers["mainboard"]["mcu_version"] == "KRL4N42" && controllers.contains("pse") &&
           controllers.contains("battery-module");
  });
  ASSERT_TRUE(info.has_value()) << Log();
  const json controllers = Payload(*info)["controllers"];
  // Equality of whole objects: a missing key fails, and so does an extra one.
  EXPECT_EQ(controllers["mainboard"],
            (json{{"mcu_version", "KRL4N42"}, {"hw_version", "C"}, {"dtp_version", "3"}, {"bl_version", "2"},
                  {"bios_version", "KV-BIOS 1.07"}}));
  EXPECT_EQ(controllers["pse"], (json{{"version", "5"}}));
  EXPECT_EQ(controllers["battery-module"]["mcu_version"], "PMK_R03");
}

// Every metric family of /metrics by name, from its TYPE line.
std::set<std::string> MetricFamilies(const std::string& exposition) {
  std::set<std::string> names;
  std::istringstream lines(exposition);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string hash, type, name;
    // A line counts when its first two words are "#" and "TYPE"; the third is the family name.
    // HELP lines and samples fail the test, and a line with fewer than three words stops at the
    // reads.
    if (words >> hash >> type >> name && hash == "#" && type == "TYPE") names.insert(name);
  }
  return names;
}

class EveryGroupTest : public TelemetryTest {
 protected:
  // Has the g-sensor polled, as the wait below needs its metric to appear.
  std::string ExtraConfig() const override { return "poll-gsensor = 1\n"; }
};

// The values come from the catalogue; the rest are the service's own.
TEST_F(EveryGroupTest, MetricsAreTheCataloguesAndTheServicesOwn) {
  // A new metric of the service itself has to be added here, or the last loop reports it as
  // unknown.
  const std::set<std::string> service = {
      "kavrel_build_info",       "kavrel_up",           "kavrel_pse_up",           "kavrel_battery_module_up",
      "kavrel_notifications_total", "kavrel_events_total", "kavrel_transactions_total",
      "kavrel_clients",          "kavrel_mqtt_connected", "kavrel_mqtt_events_dropped_total", "kavrel_controller_info",
      "kavrel_mqtt_events_queued", "kavrel_mqtt_messages_published_total",
      "kavrel_mqtt_connection_attempts_total", "kavrel_mqtt_session_takeovers_total",
      "kavrel_last_poll_success_timestamp_seconds"};
  std::set<std::string> catalogue;
  for (const auto& item : kavrel::catalogue::Items()) {
    for (const auto& field : item.fields) {
      for (const auto& metric : field.metrics) catalogue.insert(std::string("kavrel_") + metric.name);
    }
  }
  std::set<std::string> exported;
  // Two metrics from different groups serve as the sign that polling has come round. The set from
  // that last scrape is what gets compared.
  EXPECT_TRUE(WaitFor([&] {
    exported = MetricFamilies(Metrics());
    return exported.count("kavrel_gsensor_acceleration_g") != 0 && exported.count("kavrel_battery_status") != 0;
  })) << Metrics();
  // The comparison runs both ways: every catalogue metric must be exported, and every exported
  // family must come from the catalogue or from the list above.
  for (const std::string& name : catalogue) EXPECT_EQ(exported.count(name), 1u) << name << " not exported";
  for (const std::string& name : exported) {
    EXPECT_TRUE(catalogue.count(name) != 0 || service.count(name) != 0) << name << " is neither an item's nor the service's";
  }
}

// Read-only by construction: the service classifies every poll request as a query.
TEST(TelemetryPlan, EveryPollRequestIsAQuery) {
  for (const auto& group : kavreld::telemetry::PollGroups()) {
    for (const auto& request : group.requests) {
      // RequestPacket gives the bytes without their checksum, so the CRC over them is appended to
      // make a whole packet, as ClassifyRequest is given one.
      std::vector<uint8_t> packet = kavreld::telemetry::RequestPacket(request);
      packet.push_back(kavrel::Crc8(packet.data(), packet.size()));
      kavreld::Received received;
      // The first three bytes are the header and the last is the CRC, so the data starts at byte 3
      // and is 4 shorter than the packet: 5 bytes leave 1 of data. The pointers lead into packet,
      // which must not grow after this.
      received.packet = {packet[0], packet[1], packet[2], packet.data() + 3, static_cast<int>(packet.size()) - 4};
      received.bytes = packet.data();
      received.length = packet.size();
      EXPECT_EQ(kavreld::ClassifyRequest(received).kind, kavreld::RequestKind::kQuery) << group.name;
    }
  }
}

}  // namespace
