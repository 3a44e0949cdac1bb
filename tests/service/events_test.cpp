// SPDX-License-Identifier: MIT
// Notifications reach every client, and kavreld acts on them headless: a
// structured log entry per event, and the configured action (a program with
// the event in its environment, or suspend and power-off through logind).
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "frame.h"
#include "service_fixture.h"

namespace kavreld_test {
namespace {

constexpr int kWaitMs = 20000;

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool Exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

class EventTest : public ServiceTest {};

TEST_F(EventTest, NotificationsReachEveryClient) {
  std::vector<Child> listeners;
  for (int i = 0; i < 3; ++i) {
    listeners.push_back(RunLibraryClient({"listen", "3", "60000"}, "listener" + std::to_string(i) + ".out"));
  }
  Child monitor = RunKavrelctl({"monitor"}, "monitor.out");
  RawClient raw(ReadOnlySocket());
  ASSERT_TRUE(WaitFor([&] { return Occurrences(Log(), ") connected") == 5; }, kWaitMs)) << Log();

  Sim("notify alarm 3");
  Sim("notify key");
  Sim("notify battery 8");
  for (Child& listener : listeners) {
    EXPECT_EQ(listener.Wait(kWaitMs), 0) << listener.Output();
    const std::string output = listener.Output();
    for (const char* line : {"alarm 3\n", "key\n", "battery 8\n"}) {
      EXPECT_NE(output.find(line), std::string::npos) << line << " in " << output;
    }
  }
  // Callbacks may run side by side, so the lines need not come in order.
  for (const char* text : {"Over voltage, Lower voltage", "Sleep Key", "Vin Lost"}) {
    EXPECT_TRUE(WaitFor([&] { return monitor.Output().find(text) != std::string::npos; }, kWaitMs))
        << text << " in " << monitor.Output();
  }
  monitor.Signal(SIGTERM);
  EXPECT_EQ(monitor.Wait(kWaitMs), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(raw.ReadPacket(kWaitMs)) << i;

  // Each event bit is logged with its fields; the sleep key only logs unless
  // suspending is configured.
  const std::string log = Log();
  for (const char* entry : {"event: Over voltage (alarm 0x03)", "KAVREL_EVENT=alarm-lower-voltage",
                            "event: Sleep Key (key 0x81)", "event: Vin Lost (battery 0x08)",
                            "KAVREL_EVENT_ACTION=log"}) {
    EXPECT_NE(log.find(entry), std::string::npos) << entry << " in " << log;
  }
  EXPECT_EQ(log.find("logind"), std::string::npos) << log;
}

// The action program writes the KAVREL_ variables of its environment, sorted,
// to the file named by its first argument.
constexpr const char* kActionScript =
    "#!/bin/sh\n"
    "env | grep '^KAVREL_EVENT' | sort > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n";

class EventActionTest : public ServiceTest {
 protected:
  std::string ConfigFor(const std::string& event) const {
    // Words a shell would act on stay plain arguments.
    return "on-" + event + " = run " + Path("action.sh") + " " + Path("action.env") + " ; touch " + Path("shell-ran") +
           "\n";
  }
  std::string ConfigText() const override { return ConfigFor("alarm-fan-error"); }

  std::string AwaitActionOutput() {
    EXPECT_TRUE(WaitFor([&] { return Exists(Path("action.env")); }, kWaitMs)) << Log();
    const std::string output = ReadFile(Path("action.env"));
    ::unlink(Path("action.env").c_str());
    return output;
  }
};

TEST_F(EventActionTest, TheConfiguredProgramRunsWithTheEventInItsEnvironmentAcrossReloads) {
  WriteFile(Path("action.sh"), kActionScript, 0755);
  Sim("notify alarm 0x11");  // over voltage (logged only) and fan error (the program)
  std::string output = AwaitActionOutput();
  EXPECT_EQ(output.substr(0, output.find("KAVREL_EVENT_TIME=")),
            "KAVREL_EVENT=alarm-fan-error\n"
            "KAVREL_EVENT_BIT=16\n"
            "KAVREL_EVENT_SOURCE=alarm\n"
            "KAVREL_EVENT_TEXT=Fan error\n");
  EXPECT_NE(output.find("KAVREL_EVENT_VALUE=17\n"), std::string::npos) << output;
  EXPECT_TRUE(WaitForLog("exited with 0")) << Log();

  // SIGHUP: the new configuration runs the program for another event.
  WriteFile(Path("kavreld.conf"), ConfigFor("alarm-over-voltage"));
  kavreld_.Signal(SIGHUP);
  ASSERT_TRUE(WaitForLog("configuration reread")) << Log();
  Sim("notify alarm 0x11");
  output = AwaitActionOutput();
  EXPECT_NE(output.find("KAVREL_EVENT=alarm-over-voltage\n"), std::string::npos) << output;

  // A broken file on SIGHUP keeps what runs.
  WriteFile(Path("kavreld.conf"), "on-alarm-fan-error = explode\n");
  kavreld_.Signal(SIGHUP);
  ASSERT_TRUE(WaitForLog("keeping the configuration in use")) << Log();
  Sim("notify alarm 0x01");
  output = AwaitActionOutput();
  EXPECT_NE(output.find("KAVREL_EVENT=alarm-over-voltage\n"), std::string::npos) << output;
  EXPECT_FALSE(Exists(Path("shell-ran")));
}

TEST_F(EventActionTest, StoppingWhileAProgramRunsEndsCleanlyAndLeavesTheProgramRunning) {
  // The program waits for a file the test creates only after the service stopped.
  WriteFile(Path("action.sh"),
            "#!/bin/sh\n"
            "while [ ! -e \"$1.go\" ]; do sleep 0.05; done\n"
            "touch \"$1.done\"\n",
            0755);
  Sim("notify alarm 0x10");
  ASSERT_TRUE(WaitForLog("started " + Path("action.sh"))) << Log();
  EXPECT_EQ(StopKavreld(), 0) << Log();
  WriteFile(Path("action.env.go"), "");
  EXPECT_TRUE(WaitFor([&] { return Exists(Path("action.env.done")); }, kWaitMs));
}

// True while the process exists and is no zombie.
bool Alive(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

// Children of the process that ended and were not reaped.
size_t ZombieChildren(pid_t parent) {
  size_t zombies = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::istringstream stat(ReadFile(entry.path().string() + "/stat"));
    std::string field;
    std::getline(stat, field, ')');  // past the command name, which may hold blanks
    char state = 0;
    pid_t ppid = 0;
    if (stat >> state >> ppid && ppid == parent && state == 'Z') ++zombies;
  }
  return zombies;
}

// Every pid the programs wrote to the file, blank-separated.
std::vector<pid_t> PidsIn(const std::string& path) {
  std::istringstream words(ReadFile(path));
  std::vector<pid_t> pids;
  for (pid_t pid = 0; words >> pid;) pids.push_back(pid);
  return pids;
}

// Starts a child that outlives it unless killed, writes its own pid and the
// child's to the file named by its first argument, then waits for the child.
constexpr const char* kHangingScript =
    "#!/bin/sh\n"
    "sleep 1000 &\n"
    "echo $$ $! >> \"$1\"\n"
    "wait\n";

class EventProgramLimitTest : public EventActionTest {
 protected:
  std::string ConfigText() const override {
    return "event-program-time-limit = 2\n"
           "on-alarm-over-voltage = run " + Path("hang.sh") + " " + Path("hung.pids") + "\n" +
           ConfigFor("alarm-fan-error");
  }
};

TEST_F(EventProgramLimitTest, HungProgramsOfOneEventBlockNoOtherAndAreKilledWithTheirChildrenAtTheLimit) {
  WriteFile(Path("hang.sh"), kHangingScript, 0755);
  WriteFile(Path("action.sh"), kActionScript, 0755);
  // More events of one kind than programs may run for it.
  for (int i = 0; i < 10; ++i) Sim("notify alarm 0x01");
  ASSERT_TRUE(WaitFor([&] { return Occurrences(Log(), "event: Over voltage") == 10; }, kWaitMs)) << Log();
  EXPECT_NE(Log().find("not running " + Path("hang.sh") + " for alarm-over-voltage"), std::string::npos) << Log();

  // Another event's program runs all the same.
  Sim("notify alarm 0x10");
  const std::string output = AwaitActionOutput();
  EXPECT_NE(output.find("KAVREL_EVENT=alarm-fan-error\n"), std::string::npos) << output;
  EXPECT_TRUE(WaitForLog("event program " + Path("action.sh") + " for alarm-fan-error (pid ")) << Log();

  // At the time limit the hung programs are killed with what they started.
  const std::string killed = "event program " + Path("hang.sh") + " for alarm-over-voltage (pid ";
  ASSERT_TRUE(WaitFor([&] { return Occurrences(Log(), "ran past its time limit of 2 s") == 2; }, kWaitMs)) << Log();
  EXPECT_TRUE(WaitFor([&] { return Occurrences(Log(), ") ended by signal 9") == 2; }, kWaitMs)) << Log();
  const std::vector<pid_t> pids = PidsIn(Path("hung.pids"));
  EXPECT_EQ(pids.size(), 4u);
  for (const pid_t pid : pids) EXPECT_TRUE(WaitFor([&] { return !Alive(pid); }, kWaitMs)) << pid;
  EXPECT_NE(Log().find(killed), std::string::npos) << Log();
  EXPECT_TRUE(WaitFor([&] { return ZombieChildren(kavreld_.pid()) == 0; }, kWaitMs));
}

TEST_F(EventActionTest, WhatAProgramLeavesRunningEndsWithIt) {
  WriteFile(Path("action.sh"),
            "#!/bin/sh\n"
            "sleep 1000 &\n"
            "echo $! > \"$1.pid.tmp\" && mv \"$1.pid.tmp\" \"$1.pid\"\n",
            0755);
  Sim("notify alarm 0x10");
  ASSERT_TRUE(WaitForLog("event program " + Path("action.sh") + " for alarm-fan-error (pid ")) << Log();
  ASSERT_TRUE(WaitForLog("exited with 0")) << Log();
  const std::vector<pid_t> left = PidsIn(Path("action.env.pid"));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(WaitFor([&] { return !Alive(left[0]); }, kWaitMs)) << left[0];
}

// A bus daemon of the test's own standing in for the system bus, with
// python3-dbusmock's logind on it logging every call.
class LogindActionTest : public ServiceTest {
 protected:
  std::string ConfigText() const override { return "on-sleep-key = suspend\non-battery-vin-lost = poweroff\n"; }

  void SetUp() override {
    ServiceTest::SetUp();
    if (HasFatalFailure()) return;
    Child probe({"/usr/bin/python3", "-c", "import dbusmock"}, {}, Path("probe.out"));
    if (probe.Wait(kWaitMs) != 0) GTEST_SKIP() << "python3-dbusmock is not installed";
    bus_ = Child({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address"}, {}, Path("bus.out"));
    ASSERT_TRUE(WaitFor([&] { return bus_.Output().find('\n') != std::string::npos; }, kWaitMs));
    address_ = bus_.Output().substr(0, bus_.Output().find('\n'));
    logind_ = Child({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind", "-l",
                     Path("logind.calls")},
                    {"DBUS_SYSTEM_BUS_ADDRESS=" + address_}, Path("logind.out"));
    ASSERT_TRUE(WaitFor(
        [&] {
          Child ping({"/usr/bin/dbus-send", "--bus=" + address_, "--print-reply", "--dest=org.freedesktop.login1",
                      "/org/freedesktop/login1", "org.freedesktop.DBus.Peer.Ping"},
                     {}, Path("ping.out"));
          return ping.Wait(kWaitMs) == 0;
        },
        kWaitMs));
    // kavreld again, now with the test's bus as its system bus.
    ASSERT_EQ(StopKavreld(), 0);
    kavreldEnvironment_ = {"DBUS_SYSTEM_BUS_ADDRESS=" + address_};
    StartKavreld();
  }

  void TearDown() override {
    ServiceTest::TearDown();
    logind_ = Child();
    bus_ = Child();
  }

  Child bus_, logind_;
  std::string address_;
};

TEST_F(LogindActionTest, TheSleepKeySuspendsAndABatteryEventPowersOffThroughLogind) {
  Sim("notify key");
  ASSERT_TRUE(WaitFor([&] { return ReadFile(Path("logind.calls")).find("Suspend False") != std::string::npos; },
                      kWaitMs))
      << ReadFile(Path("logind.calls")) << Log();
  Sim("notify battery 0x08");
  ASSERT_TRUE(WaitFor([&] { return ReadFile(Path("logind.calls")).find("PowerOff False") != std::string::npos; },
                      kWaitMs))
      << ReadFile(Path("logind.calls")) << Log();
  EXPECT_EQ(Log().find("logind refused"), std::string::npos) << Log();
}

}  // namespace
}  // namespace kavreld_test
