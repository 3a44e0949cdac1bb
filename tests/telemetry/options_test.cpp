// SPDX-License-Identifier: MIT
// The telemetry's settings as kavreld.conf and the flags give them.
#include <gtest/gtest.h>

#include "options.h"

using kavreld::telemetry::ApplyKey;
using kavreld::telemetry::Finish;
using kavreld::telemetry::Options;
using kavreld::telemetry::ParseBrokerUrl;
using kavreld::telemetry::PollGroups;

TEST(TelemetryOptions, BrokerUrls) {
  const struct {
    const char* url;
    bool ok;
    bool tls;
    const char* host;
    int port;
  } cases[] = {
      {"mqtt://broker.example", true, false, "broker.example", 1883},
      {"mqtts://broker.example", true, true, "broker.example", 8883},
      {"mqtt://10.0.0.1:1884/", true, false, "10.0.0.1", 1884},
      {"mqtts://[::1]:8884", true, true, "::1", 8884},
      {"mqtt://[fe80::1]", true, false, "fe80::1", 1883},
      {"mqtt://user:secret@broker", false, false, "", 0},  // a password never on the command line
      {"http://broker", false, false, "", 0},
      {"mqtt://", false, false, "", 0},
      {"mqtt://broker:0", false, false, "", 0},
      {"mqtt://broker:65536", false, false, "", 0},
      {"mqtt://broker/topic", false, false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    std::string error;
    const auto address = ParseBrokerUrl(c.url, &error);
    ASSERT_EQ(address.has_value(), c.ok) << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(address->tls, c.tls);
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
  }
}

TEST(TelemetryOptions, KeysSetTheScheduleAndRefuseBadValues) {
  Options options;
  bool known = false;
  std::string error;
  for (const auto& [key, value] : {std::pair{"poll", "30"}, {"poll-battery", "120"}, {"poll-gsensor", "2"},
                                   {"poll-poe", "0"}, {"poll-down-retry", "300"}, {"mqtt-queue", "5"}}) {
    EXPECT_TRUE(ApplyKey(options, key, value, &known, &error)) << key << ": " << error;
    EXPECT_TRUE(known) << key;
  }
  std::map<std::string, int> seconds;
  for (const auto& group : PollGroups()) seconds[group.name] = options.schedule.SecondsOf(group);
  EXPECT_EQ(seconds, (std::map<std::string, int>{{"power", 30}, {"battery", 120}, {"poe", 0}, {"gsensor", 2}}));
  EXPECT_EQ(options.schedule.downRetrySeconds, 300);
  EXPECT_EQ(options.mqtt.queueLimit, 5u);

  for (const auto& [key, value] : {std::pair{"poll", "0"}, {"poll", "ten"}, {"poll-power", "-1"}, {"mqtt-queue", "0"},
                                   {"mqtt-keepalive", "1"}}) {
    error.clear();
    EXPECT_FALSE(ApplyKey(options, key, value, &known, &error)) << key << " = " << value;
    EXPECT_TRUE(known);
    EXPECT_NE(error.find(key), std::string::npos) << error;
  }
  EXPECT_TRUE(ApplyKey(options, "poll-weather", "10", &known, &error));
  EXPECT_FALSE(known);
}

TEST(TelemetryOptions, GroupsDefaultToThePollIntervalAndTheGsensorOff) {
  Options options;
  for (const auto& group : PollGroups()) {
    EXPECT_EQ(options.schedule.SecondsOf(group), group.name == "gsensor" ? 0 : 10) << group.name;
  }
}

TEST(TelemetryOptions, HostIdMustFitATopicLevel) {
  Options options;
  options.mqttUrl = "mqtt://127.0.0.1";
  std::string error;
  ASSERT_TRUE(Finish(options, &error)) << error;
  EXPECT_FALSE(options.mqtt.hostId.empty());  // the machine id or the host name
  for (const char* bad : {"a/b", "plus+", "hash#", "with space"}) {
    options.mqtt.hostId = bad;
    EXPECT_FALSE(Finish(options, &error)) << bad;
  }
  options.mqtt.hostId = "van-12.depot_3";
  EXPECT_TRUE(Finish(options, &error)) << error;
  options.mqtt.passwordFile = "/nonexistent/kavrel-password";
  EXPECT_FALSE(Finish(options, &error));
}
