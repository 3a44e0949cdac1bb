// SPDX-License-Identifier: MIT
// The configuration as kavreld reads it from its defaults, the environment,
// the file and the command line: the shipped example documents every key with
// its default, each mistake names its line and what it stops, and the command
// line wins over the file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "config_reader.h"
#include "service_fixture.h"

namespace kavreld_test {
namespace {

using kavreld::Part;

class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("KAVREL_SERIAL_PORT");
    path_ = "/tmp/kavreld-config-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".conf";
  }
  void TearDown() override { ::unlink(path_.c_str()); }

  kavreld::LoadedConfig Read(const std::string& text, std::vector<kavreld::Assignment> commandLine = {}) {
    WriteFile(path_, text);
    return kavreld::ReadConfig({path_, true, std::move(commandLine)});
  }

  static std::string Problems(const kavreld::LoadedConfig& loaded) {
    std::string text;
    for (const kavreld::Problem& problem : loaded.problems) text += problem.Text() + "\n";
    return text;
  }

  std::string path_;
};

TEST_F(ConfigFileTest, TheDefaultsPassTheirOwnChecks) {
  const kavreld::LoadedConfig loaded = kavreld::ReadConfig({});
  EXPECT_EQ(Problems(loaded), "");
  for (const kavreld::Key& key : kavreld::Keys()) EXPECT_EQ(loaded.origins.at(key.name), "default") << key.name;
  EXPECT_EQ(loaded.config.device, "/dev/ttyS5");
  EXPECT_EQ(loaded.config.socket, "/run/kavrel/kavreld.sock");
  EXPECT_EQ(loaded.config.readOnlySocket, "/run/kavrel/kavreld-ro.sock");
  EXPECT_EQ(loaded.config.actions.size(), kavreld::EventKeys().size());
  for (const auto& [event, action] : loaded.config.actions) EXPECT_EQ(action.kind, kavreld::EventAction::kLog);
  EXPECT_TRUE(loaded.config.telemetry.metricsAddress.empty());
  EXPECT_TRUE(loaded.config.telemetry.mqttUrl.empty());
  EXPECT_FALSE(loaded.config.telemetry.mqtt.hostId.empty());  // the machine id or the host name
}

TEST_F(ConfigFileTest, GroupsPollAtThePollIntervalTheConfigurationSeldomAndTheGsensorIsOff) {
  for (const char* text : {"", "poll = 30\n"}) {
    const kavreld::LoadedConfig loaded = Read(text);
    const int interval = *text == '\0' ? 10 : 30;
    for (const auto& group : kavreld::telemetry::PollGroups()) {
      const int expected = group.name == "gsensor" ? 0 : group.name == "config" ? 300 : interval;
      EXPECT_EQ(loaded.config.telemetry.schedule.SecondsOf(group), expected)
          << group.name << " with " << text;
    }
  }
}

TEST_F(ConfigFileTest, TheExampleShowsEveryKeyWithItsDefault) {
  const std::string example = ReadFile(KAVRELD_EXAMPLE_CONFIG);
  ASSERT_FALSE(example.empty());
  const std::regex commentedKey("#([a-z-]+) =(?: (.*))?");
  std::map<std::string, std::string> shown;
  std::istringstream lines(example);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_match(line, match, commentedKey)) {
      EXPECT_TRUE(shown.emplace(match[1], match[2]).second) << "shown twice: " << line;
    }
  }
  std::map<std::string, std::string> defaults;
  for (const kavreld::Key& key : kavreld::Keys()) defaults[key.name] = key.defaultValue;
  EXPECT_EQ(shown, defaults);

  // Uncommented, the example reads without a mistake.
  const kavreld::LoadedConfig loaded = Read(std::regex_replace(example, std::regex("\n#([a-z-]+ =)"), "\n$1"));
  EXPECT_EQ(Problems(loaded), "");
  for (const kavreld::Key& key : kavreld::Keys()) {
    EXPECT_EQ(loaded.origins.at(key.name).rfind(path_ + ":", 0), 0u) << key.name;
  }
}

TEST_F(ConfigFileTest, EachMistakeNamesItsLineAndWhatItStops) {
  const struct {
    const char* text;
    const char* problem;  // after the file's name
    Part part;
  } cases[] = {
      {"max-clients = 8\nmax-client = 8\n", ":2: unknown key 'max-client'", Part::kService},
      {"max-clients = 0\n", ":1: max-clients needs a number from 1 to 1048576", Part::kService},
      {"max-clients = 8\n\nmax-clients = 9\n", ":3: max-clients is set again (first on line 1)", Part::kService},
      {"poll = 5\npoll = 5\n", ":2: poll is set again (first on line 1)", Part::kTelemetry},
      {"read-only-clients-per-user = 0\n", ":1: read-only-clients-per-user needs a number from 1 to 1048576",
       Part::kService},
      {"read-only-idle-timeout = -1\n", ":1: read-only-idle-timeout needs a number of seconds from 0 to 86400",
       Part::kService},
      {"event-program-time-limit = 0\n", ":1: event-program-time-limit needs a number of seconds from 1 to 86400",
       Part::kService},
      {"client-queue = -1\n", ":1: client-queue needs a number from 1 to 1048576", Part::kService},
      {"client-output-limit = 4095\n", ":1: client-output-limit needs a number from 4096 to 1048576", Part::kService},
      {"\n# comment\nsocket\n", ":3: expected KEY = VALUE", Part::kService},
      {"socket =\n", ":1: socket needs a path", Part::kService},
      {"device = \n", ":1: device needs a path", Part::kService},
      {"group =\n", ":1: group needs a group name", Part::kService},
      {"debug = maybe\n", ":1: debug needs yes or no", Part::kService},
      {"on-sleep-key = hibernate\n",
       ":1: on-sleep-key needs log, suspend, poweroff or run /path/to/program [ARGUMENT...]", Part::kService},
      {"on-alarm-fan-error = run notify-send\n", ":1: on-alarm-fan-error run needs the program's absolute path",
       Part::kService},
      {"on-weather = log\n", ":1: unknown key 'on-weather'", Part::kService},
      {"poll-weather = 10\n", ":1: unknown key 'poll-weather'", Part::kService},
      {"poll = 0\n", ":1: poll needs a number of seconds from 1 to 86400", Part::kTelemetry},
      {"poll = ten\n", ":1: poll needs a number of seconds from 1 to 86400", Part::kTelemetry},
      {"poll-power = -1\n", ":1: poll-power needs a number of seconds from 0 to 86400", Part::kTelemetry},
      {"poll-down-retry = 0\n", ":1: poll-down-retry needs a number of seconds from 1 to 86400", Part::kTelemetry},
      {"metrics = localhost\n", ":1: metrics needs HOST:PORT (e.g. 127.0.0.1:9466), not localhost", Part::kMetrics},
      {"metrics = :9466\n", ":1: metrics needs HOST:PORT (e.g. 127.0.0.1:9466), not :9466", Part::kMetrics},
      {"metrics = host:65536\n", ":1: metrics needs HOST:PORT (e.g. 127.0.0.1:9466), not host:65536",
       Part::kMetrics},
      {"mqtt = http://broker\n", ":1: mqtt needs mqtt://HOST[:PORT] or mqtts://HOST[:PORT], not http://broker",
       Part::kMqtt},
      {"mqtt = mqtt://user:secret@broker\n",
       ":1: mqtt takes no user name or password: put them in mqtt-username and mqtt-password-file", Part::kMqtt},
      {"host-id = a/b\n", ":1: host-id needs letters, digits, '-', '_' and '.' only (it is a topic level), not a/b",
       Part::kMqtt},
      {"mqtt-password-file = /nonexistent/kavrel-password\n",
       ":1: mqtt-password-file names a file this user cannot read (No such file or directory)", Part::kMqtt},
      {"mqtt-queue = 0\n", ":1: mqtt-queue needs a number of events from 1 to 1000000", Part::kMqtt},
      {"mqtt-keepalive = 1\n", ":1: mqtt-keepalive needs a number of seconds from 5 to 86400", Part::kMqtt},
      {"mqtt-reconnect-max = 0\n", ":1: mqtt-reconnect-max needs a number of seconds from 1 to 86400", Part::kMqtt},
      {"mqtt-full-state-interval = 0\n", ":1: mqtt-full-state-interval needs a number of seconds from 1 to 86400",
       Part::kMqtt},
      {"mqtt-texts = maybe\n", ":1: mqtt-texts needs yes or no", Part::kMqtt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const kavreld::LoadedConfig loaded = Read(c.text);
    ASSERT_EQ(loaded.problems.size(), 1u) << Problems(loaded);
    EXPECT_EQ(loaded.problems[0].Text(), path_ + c.problem);
    EXPECT_EQ(loaded.problems[0].part, c.part);
    EXPECT_EQ(loaded.Fatal(), c.part == Part::kService);
  }
}

TEST_F(ConfigFileTest, EveryMistakeIsReportedNotOnlyTheFirst) {
  const kavreld::LoadedConfig loaded = Read("max-client = 8\nmax-clients = 16\npoll = 0\nmqtt-queue = none\n");
  EXPECT_EQ(Problems(loaded), path_ + ":1: unknown key 'max-client'\n" + path_ +
                                  ":3: poll needs a number of seconds from 1 to 86400\n" + path_ +
                                  ":4: mqtt-queue needs a number of events from 1 to 1000000\n");
  EXPECT_EQ(loaded.config.maxClients, 16u);
}

TEST_F(ConfigFileTest, AMistakeInATelemetryKeySwitchesOffOnlyItsPart) {
  const std::string publishers = "metrics = 127.0.0.1:0\nmqtt = mqtt://127.0.0.1\n";
  const struct {
    const char* mistake;
    bool metrics;
    bool mqtt;
  } cases[] = {
      {"mqtt-queue = 0\n", true, false},
      {"host-id = +\n", true, false},
      {"metrics = nowhere\n", false, true},
      {"poll = 0\n", false, false},
      {"poll-gsensor = always\n", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mistake);
    const kavreld::LoadedConfig loaded = Read(publishers + c.mistake);
    EXPECT_FALSE(loaded.Fatal());
    EXPECT_EQ(loaded.config.telemetry.metricsAddress.empty(), !c.metrics);
    EXPECT_EQ(loaded.config.telemetry.mqttUrl.empty(), !c.mqtt);
  }
}

TEST_F(ConfigFileTest, TheCommandLineWinsAndItsMistakesAreKept) {
  const kavreld::LoadedConfig loaded =
      Read("poll = 30\nmax-clients = 16\n", {{"poll", "5", kavreld::kCommandLine}});
  EXPECT_EQ(Problems(loaded), "");
  EXPECT_EQ(loaded.config.telemetry.schedule.defaultSeconds, 5);
  EXPECT_EQ(loaded.origins.at("poll"), "command line");
  EXPECT_EQ(loaded.config.maxClients, 16u);
  EXPECT_EQ(loaded.origins.at("max-clients"), path_ + ":2");
  EXPECT_EQ(loaded.origins.at("client-queue"), "default");

  // A mistake on the command line is reported, not dropped, even where the
  // file has the key right.
  const kavreld::LoadedConfig mistaken =
      Read("mqtt = mqtt://127.0.0.1\nhost-id = van-12\n", {{"host-id", "van/12", kavreld::kCommandLine}});
  ASSERT_EQ(mistaken.problems.size(), 1u) << Problems(mistaken);
  EXPECT_TRUE(mistaken.problems[0].FromCommandLine());
  EXPECT_EQ(mistaken.problems[0].Text(),
            "command line: --host-id: needs letters, digits, '-', '_' and '.' only (it is a topic level), not van/12");
  EXPECT_TRUE(mistaken.config.telemetry.mqttUrl.empty());
}

TEST_F(ConfigFileTest, TheEnvironmentReplacesTheDefaultDeviceAndTheFileWinsOverIt) {
  ::setenv("KAVREL_SERIAL_PORT", "/dev/ttyUSB7", 1);
  const kavreld::LoadedConfig fromEnvironment = Read("");
  EXPECT_EQ(fromEnvironment.config.device, "/dev/ttyUSB7");
  EXPECT_EQ(fromEnvironment.origins.at("device"), "environment KAVREL_SERIAL_PORT");
  const kavreld::LoadedConfig fromFile = Read("device = /dev/ttyS9\n");
  EXPECT_EQ(fromFile.config.device, "/dev/ttyS9");
  EXPECT_EQ(fromFile.origins.at("device"), path_ + ":1");
  ::unsetenv("KAVREL_SERIAL_PORT");
}

TEST_F(ConfigFileTest, KeysSetTheSchedule) {
  const kavreld::LoadedConfig loaded = Read(
      "poll = 30\npoll-battery = 120\npoll-gsensor = 2\npoll-poe = 0\npoll-down-retry = 300\nmqtt-queue = 5\n");
  ASSERT_EQ(Problems(loaded), "");
  std::map<std::string, int> seconds;
  for (const auto& group : kavreld::telemetry::PollGroups()) {
    seconds[group.name] = loaded.config.telemetry.schedule.SecondsOf(group);
  }
  EXPECT_EQ(seconds, (std::map<std::string, int>{{"power", 30}, {"battery", 120}, {"poe", 0}, {"io", 30}, {"config", 300}, {"gsensor", 2}}));
  EXPECT_EQ(loaded.config.telemetry.schedule.downRetrySeconds, 300);
  EXPECT_EQ(loaded.config.telemetry.mqtt.queueLimit, 5u);
}

TEST_F(ConfigFileTest, ActionsSplitAtBlanksAndNeverInvolveAShell) {
  const kavreld::LoadedConfig loaded =
      Read("on-battery-vin-lost = run /usr/bin/logger -t kavrel $(reboot) ;\non-sleep-key = suspend\n");
  ASSERT_EQ(Problems(loaded), "");
  const kavreld::EventAction& run = loaded.config.actions.at("battery-vin-lost");
  EXPECT_EQ(run.kind, kavreld::EventAction::kRun);
  EXPECT_EQ(run.argv, (std::vector<std::string>{"/usr/bin/logger", "-t", "kavrel", "$(reboot)", ";"}));
  EXPECT_EQ(loaded.config.actions.at("sleep-key").kind, kavreld::EventAction::kSuspend);
}

TEST_F(ConfigFileTest, AMissingFileIsAMistakeOnlyWhenItWasNamed) {
  EXPECT_EQ(Problems(kavreld::ReadConfig({path_ + ".missing", false, {}})), "");
  EXPECT_EQ(Problems(kavreld::ReadConfig({path_ + ".missing", true, {}})),
            path_ + ".missing: cannot read: No such file or directory\n");
}

TEST_F(ConfigFileTest, ADirectoryIsNoConfigurationFileNamedOrNot) {
  for (const bool named : {true, false}) {
    const kavreld::LoadedConfig loaded = kavreld::ReadConfig({"/tmp", named, {}});
    EXPECT_EQ(Problems(loaded), "/tmp: is a directory, not a configuration file\n");
    EXPECT_TRUE(loaded.Fatal());
  }
}

}  // namespace
}  // namespace kavreld_test
