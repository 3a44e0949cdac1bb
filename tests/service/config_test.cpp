// SPDX-License-Identifier: MIT
// The configuration file: the shipped example documents every key with its
// default, and mistakes are reported with their line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "config.h"
#include "service_fixture.h"

namespace kavreld_test {
namespace {

class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = "/tmp/kavreld-config-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".conf";
  }
  void TearDown() override { ::unlink(path_.c_str()); }

  std::string path_;
};

TEST_F(ConfigFileTest, TheExampleShowsEveryKeyWithItsDefault) {
  const std::string example = ReadFile(KAVRELD_EXAMPLE_CONFIG);
  ASSERT_FALSE(example.empty());
  for (const std::string& event : kavreld::EventKeys()) {
    EXPECT_NE(example.find("\n#on-" + event + " = log\n"), std::string::npos) << event;
  }
  // Uncommented, the example gives exactly the built-in defaults.
  WriteFile(path_, std::regex_replace(example, std::regex("\n#([a-z-]+ = )"), "\n$1"));
  kavreld::Config fromFile;
  std::string error;
  ASSERT_TRUE(kavreld::LoadConfigFile(path_, true, &fromFile, &error)) << error;
  const kavreld::Config defaults;
  EXPECT_EQ(fromFile.socket, defaults.socket);
  EXPECT_EQ(fromFile.readOnlySocket, defaults.readOnlySocket);
  EXPECT_EQ(fromFile.group, defaults.group);
  EXPECT_EQ(fromFile.maxClients, defaults.maxClients);
  EXPECT_EQ(fromFile.clientQueue, defaults.clientQueue);
  EXPECT_EQ(fromFile.clientOutputLimit, defaults.clientOutputLimit);
  EXPECT_EQ(fromFile.actions.size(), kavreld::EventKeys().size());
  for (const auto& [event, action] : fromFile.actions) EXPECT_EQ(action.kind, kavreld::EventAction::kLog) << event;
}

TEST_F(ConfigFileTest, MistakesNameTheirLineAndChangeNothing) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"max-clients = 8\nmax-client = 8\n", ":2: unknown key 'max-client'"},
      {"max-clients = 0\n", ":1: max-clients needs a number from 1"},
      {"client-queue = -1\n", ":1: client-queue needs a number"},
      {"\n# comment\nsocket\n", ":3: expected KEY = VALUE"},
      {"on-sleep-key = hibernate\n", ":1: on-sleep-key needs log, suspend, poweroff or run"},
      {"on-alarm-fan-error = run notify-send\n", ":1: on-alarm-fan-error run needs the program's absolute path"},
      {"debug = maybe\n", ":1: debug needs yes or no"},
  };
  for (const auto& c : cases) {
    WriteFile(path_, c.text);
    kavreld::Config config;
    config.maxClients = 5;
    std::string error;
    EXPECT_FALSE(kavreld::LoadConfigFile(path_, true, &config, &error)) << c.text;
    EXPECT_NE(error.find(path_ + c.error), std::string::npos) << error;
    EXPECT_EQ(config.maxClients, 5u) << c.text;
  }
}

TEST_F(ConfigFileTest, ActionsSplitAtBlanksAndNeverInvolveAShell) {
  WriteFile(path_, "on-battery-vin-lost = run /usr/bin/logger -t kavrel $(reboot) ;\non-sleep-key = suspend\n");
  kavreld::Config config;
  std::string error;
  ASSERT_TRUE(kavreld::LoadConfigFile(path_, true, &config, &error)) << error;
  const kavreld::EventAction& run = config.actions.at("battery-vin-lost");
  EXPECT_EQ(run.kind, kavreld::EventAction::kRun);
  EXPECT_EQ(run.argv, (std::vector<std::string>{"/usr/bin/logger", "-t", "kavrel", "$(reboot)", ";"}));
  EXPECT_EQ(config.actions.at("sleep-key").kind, kavreld::EventAction::kSuspend);
  // A missing file is fine unless it was asked for.
  kavreld::Config untouched;
  EXPECT_TRUE(kavreld::LoadConfigFile(path_ + ".missing", false, &untouched, &error));
  EXPECT_FALSE(kavreld::LoadConfigFile(path_ + ".missing", true, &untouched, &error));
}

}  // namespace
}  // namespace kavreld_test
