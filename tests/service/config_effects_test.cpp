// SPDX-License-Identifier: MIT
// What the configuration does to the real kavreld: --check-config prints the
// configuration in use with each value's origin, or every mistake; a mistake
// in kavreld's own keys stops it, one in a telemetry key (or a telemetry part
// that cannot start) switches that part off while the sockets are served; a
// bad option value is a usage error; and SIGHUP reports mistakes exactly as
// --check-config does.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config.h"
#include "service_fixture.h"

namespace kavreld_test {
namespace {

constexpr int kExitTimeoutMs = 20000;

struct Outcome {
  int exitCode;
  std::string out;
  std::string err;
};

bool Exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

class ConfigEffectTest : public ServiceTest {
 protected:
  bool StartsKavreld() const override { return false; }

  std::string ConfigFile() const { return Path("kavreld.conf"); }

  // kavreld with the fixture's arguments and more, run to its end, its
  // standard output and standard error apart.
  // before: a shell command run first ("ulimit -n 100").
  Outcome RunKavreld(const std::vector<std::string>& more, const std::string& before = "true") {
    std::vector<std::string> argv = {"/bin/sh", "-c", before + " && exec \"$@\" 2>\"" + Path("stderr") + "\"", "sh"};
    for (const std::vector<std::string>& part : {KavreldArguments(), more}) {
      argv.insert(argv.end(), part.begin(), part.end());
    }
    Child child(argv, {}, Path("stdout"));
    const int exitCode = child.Wait(kExitTimeoutMs);
    return {exitCode, ReadFile(Path("stdout")), ReadFile(Path("stderr"))};
  }

  Outcome CheckConfig(const std::vector<std::string>& more = {}, const std::string& before = "true") {
    std::vector<std::string> args = more;
    args.push_back("--check-config");
    return RunKavreld(args, before);
  }
};

TEST_F(ConfigEffectTest, CheckConfigPrintsEveryKeyWithItsValueAndOrigin) {
  WriteFile(ConfigFile(), "max-clients = 16\n\nmetrics = 127.0.0.1:9466\nmqtt-queue = 50\n");
  const Outcome outcome = CheckConfig({"--poll", "5"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");

  const std::regex setting("([a-z-]+) = (.*?) +# (.*)");
  std::map<std::string, std::pair<std::string, std::string>> shown;  // key: value, origin
  for (const std::string& line : Lines(outcome.out)) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, setting)) << line;
    EXPECT_TRUE(shown.emplace(match[1], std::pair{match[2], match[3]}).second) << "shown twice: " << line;
  }
  EXPECT_EQ(shown.size(), kavreld::Keys().size()) << outcome.out;
  const std::map<std::string, std::pair<std::string, std::string>> expected = {
      {"max-clients", {"16", ConfigFile() + ":1"}},
      {"metrics", {"127.0.0.1:9466", ConfigFile() + ":3"}},
      {"mqtt-queue", {"50", ConfigFile() + ":4"}},
      {"device", {DeviceLink(), "command line"}},
      {"read-only-socket", {ReadOnlySocket(), "command line"}},
      {"debug", {"yes", "command line"}},
      {"poll", {"5", "command line"}},
      {"poll-power", {"5", "default"}},  // a group polls at the poll interval
      {"poll-gsensor", {"0", "default"}},
      {"client-queue", {"8", "default"}},
      {"group", {"kavrel", "default"}},
      {"on-alarm-fan-error", {"log", "default"}},
      {"mqtt", {"", "default"}},
  };
  for (const auto& [key, valueAndOrigin] : expected) EXPECT_EQ(shown[key], valueAndOrigin) << key;
}

TEST_F(ConfigEffectTest, CheckConfigListsEveryMistakeWithItsLineAndExits1) {
  const struct {
    const char* file;
    std::vector<std::string> options;
    std::vector<std::string> problems;  // after "FILE" or as they are
  } cases[] = {
      {"max-client = 3\npoll = 0\nmqtt-queue = none\n",
       {"--poll", "ten"},
       {":1: unknown key 'max-client'", ":2: poll needs a number of seconds from 1 to 86400",
        ":3: mqtt-queue needs a number of events from 1 to 1000000",
        "command line: --poll: needs a number of seconds from 1 to 86400"}},
      // A mistake that would only switch MQTT off fails the check all the same.
      {"\nmqtt = http://broker\n", {}, {":2: mqtt needs mqtt://HOST[:PORT] or mqtts://HOST[:PORT], not http://broker"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(ConfigFile(), c.file);
    const Outcome outcome = CheckConfig(c.options);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.out, "");
    std::vector<std::string> expected;
    for (const std::string& problem : c.problems) {
      expected.push_back(problem[0] == ':' ? ConfigFile() + problem : problem);
    }
    EXPECT_EQ(Lines(outcome.err), expected);
  }
}

TEST_F(ConfigEffectTest, CheckConfigFailsForANamedFileThatIsMissingOrADirectory) {
  ::unlink(ConfigFile().c_str());
  Outcome outcome = CheckConfig();
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, ConfigFile() + ": cannot read: No such file or directory\n");
  ASSERT_EQ(::mkdir(ConfigFile().c_str(), 0755), 0);
  outcome = CheckConfig();
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, ConfigFile() + ": is a directory, not a configuration file\n");
}

TEST_F(ConfigEffectTest, TheClientLimitsMustFitUnderTheOpenFileLimit) {
  WriteFile(ConfigFile(), "max-clients = 20\nread-only-max-clients = 20\n");
  // 40 clients and kavreld's own 64 descriptors: 104.
  Outcome outcome = CheckConfig({}, "ulimit -n 100");
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, ConfigFile() +
                             ":1: max-clients and read-only-max-clients allow 40 clients; the open-file limit of 100 "
                             "leaves room for 36 beside kavreld's own 64 descriptors (raise LimitNOFILE= in "
                             "kavreld.service, or lower them)\n");
  outcome = RunKavreld({}, "ulimit -n 100");
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_NE(outcome.err.find("leaves room for 36"), std::string::npos) << outcome.err;
  EXPECT_EQ(CheckConfig({}, "ulimit -n 104").exitCode, 0);
}

TEST_F(ConfigEffectTest, ABadOptionValueIsAUsageErrorNamingTheOption) {
  const struct {
    std::vector<std::string> options;
    const char* error;
  } cases[] = {
      {{"--poll", "ten"}, "kavreld: --poll: needs a number of seconds from 1 to 86400"},
      {{"--mqtt", "http://broker"},
       "kavreld: --mqtt: needs mqtt://HOST[:PORT] or mqtts://HOST[:PORT], not http://broker"},
      {{"--host-id", "van/12"},
       "kavreld: --host-id: needs letters, digits, '-', '_' and '.' only (it is a topic level), not van/12"},
      {{"--metrics", "localhost"}, "kavreld: --metrics: needs HOST:PORT (e.g. 127.0.0.1:9466), not localhost"},
      // What the option parser itself refuses.
      {{"--bogus"}, "kavreld: The following argument was not expected: --bogus (see kavreld --help)"},
      {{"--poll"}, "kavreld: --poll: 1 required SECONDS missing (see kavreld --help)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options[0]);
    const Outcome outcome = RunKavreld(c.options);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.err, std::string(c.error) + "\n");
    EXPECT_FALSE(Exists(ReadOnlySocket()));
  }
}

TEST_F(ConfigEffectTest, AMistakeInKavreldsOwnKeysStopsIt) {
  const struct {
    const char* file;
    const char* problem;
  } cases[] = {
      {"socket =\n", ":1: socket needs a path"},
      {"device =\n", ":1: device needs a path"},
      {"on-sleep-key = hibernate\n",
       ":1: on-sleep-key needs log, suspend, poweroff or run /path/to/program [ARGUMENT...]"},
      {"max-client = 3\n", ":1: unknown key 'max-client'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(ConfigFile(), c.file);
    const Outcome outcome = RunKavreld({});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find(ConfigFile() + c.problem + "; fix the configuration and start kavreld again"),
              std::string::npos)
        << outcome.err;
    EXPECT_FALSE(Exists(ReadOnlySocket()));
  }
}

TEST_F(ConfigEffectTest, AMistakeInATelemetryKeyLeavesTheSocketsServed) {
  const struct {
    const char* file;
    const char* logged;  // after "FILE"
    bool metricsServed;
  } cases[] = {
      {"metrics = 127.0.0.1:0\nmqtt = http://broker\n",
       ":2: mqtt needs mqtt://HOST[:PORT] or mqtts://HOST[:PORT], not http://broker; MQTT publishing is off until "
       "the configuration is fixed and kavreld restarted",
       true},
      {"metrics = 127.0.0.1:0\npoll = 0\n",
       ":2: poll needs a number of seconds from 1 to 86400; telemetry is off until the configuration is fixed and "
       "kavreld restarted",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(ConfigFile(), c.file);
    StartKavreld();
    EXPECT_NE(Log().find(ConfigFile() + c.logged), std::string::npos) << Log();
    // The telemetry starts before the device is opened, which StartKavreld waited for.
    EXPECT_EQ(Log().find("telemetry: metrics on") != std::string::npos, c.metricsServed) << Log();
    RawClient client(ControlSocket());
    ASSERT_TRUE(client.connected());
    client.SendPacket(ReadRequest(0x0B));
    EXPECT_TRUE(client.ReadPacket(10000).has_value());
    client.Close();
    EXPECT_EQ(StopKavreld(), 0) << Log();
  }
}

TEST_F(ConfigEffectTest, ATelemetryPartThatCannotStartLeavesTheSocketsServed) {
  // Another program listens on the metrics port.
  const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);  // kavreld must not inherit it
  ASSERT_GE(taken, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string metrics = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  WriteFile(ConfigFile(), "metrics = " + metrics + "\nmetrics-retry = 1\n");

  StartKavreld();
  EXPECT_TRUE(WaitForLog("telemetry: --metrics " + metrics +
                         ": cannot listen there: Address already in use; trying again every 1 s"))
      << Log();
  RawClient client(ControlSocket());
  ASSERT_TRUE(client.connected());
  client.SendPacket(ReadRequest(0x0B));
  EXPECT_TRUE(client.ReadPacket(10000).has_value());
  // Once the port is free, the next attempt takes it.
  ::close(taken);
  EXPECT_TRUE(WaitForLog("telemetry: metrics on " + metrics)) << Log();
}

TEST_F(ConfigEffectTest, ReloadReportsMistakesAsCheckConfigPrintsThem) {
  StartKavreld();

  // A mistake in kavreld's own keys keeps the configuration in use.
  WriteFile(ConfigFile(), "on-alarm-fan-error = explode\npoll = 0\n");
  const Outcome fatal = CheckConfig();
  ASSERT_EQ(Lines(fatal.err).size(), 2u) << fatal.err;
  kavreld_.Signal(SIGHUP);
  for (const std::string& problem : Lines(fatal.err)) {
    EXPECT_TRUE(WaitForLog(problem + "; keeping the configuration in use")) << Log();
  }
  EXPECT_EQ(Log().find("configuration reread"), std::string::npos) << Log();

  // A mistake in a telemetry key alone: the rest is applied.
  WriteFile(ConfigFile(), "poll = 0\nmax-clients = 3\n");
  const Outcome degrading = CheckConfig();
  ASSERT_EQ(Lines(degrading.err).size(), 1u) << degrading.err;
  kavreld_.Signal(SIGHUP);
  EXPECT_TRUE(WaitForLog("configuration reread")) << Log();
  EXPECT_NE(Log().find(Lines(degrading.err)[0] + "; telemetry keeps the settings it started with"), std::string::npos)
      << Log();
}

}  // namespace
}  // namespace kavreld_test
