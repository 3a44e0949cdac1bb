// SPDX-License-Identifier: MIT
// The telemetry's own checks of its settings: broker URLs and host ids. The
// configuration keys that use them are tested with the key table.
#include <gtest/gtest.h>

#include "options.h"

using kavreld::telemetry::DefaultHostId;
using kavreld::telemetry::IsTopicLevel;
using kavreld::telemetry::ParseBrokerUrl;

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
      {"mqtt://[::1]", true, false, "::1", 1883},
      {"mqtt://::1", false, false, "", 0},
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

// A URL that cannot be what was meant is refused with a reason that says why.
TEST(TelemetryOptions, BrokerUrlRefusalsSayWhy) {
  const struct {
    const char* url;
    const char* reason;
  } cases[] = {
      {"mqtt://::1", "IPv6 address in brackets"},
      {"mqtt://fe80::1:1883", "IPv6 address in brackets"},
      {"mqtt://[::1", "no ]"},
      {"mqtt://[::1]1883", ":PORT or nothing after ]"},
      {"mqtt://[]:1883", "names no broker host"},
      {"mqtt://broker .example", "a space"},
      {"mqtt://broker:1883 ", "a space"},
      {"mqtt://bro\tker", "a space or a control character"},
      {"mqtt://broker:x", "a port from 1 to 65535"},
  };
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_FALSE(ParseBrokerUrl(c.url, &reason).has_value()) << c.url;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.url << ": " << reason;
  }
}

TEST(TelemetryOptions, HostIdsAreTopicLevels) {
  const struct {
    const char* id;
    bool fits;
  } cases[] = {
      {"van-12.depot_3", true}, {"a/b", false}, {"plus+", false}, {"hash#", false}, {"with space", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTopicLevel(c.id), c.fits) << c.id;
  EXPECT_TRUE(IsTopicLevel(DefaultHostId()));  // the machine id or the host name
}
