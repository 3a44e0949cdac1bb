// SPDX-License-Identifier: MIT
// Settings profiles enforced by kavreld: applied at start, on reload and when
// the controller's device comes back with other values; a profile that does
// not pass kavrelctl's checks changes nothing and kavreld serves on; the
// watchdog only where the configuration allows it; the flash only when the
// profile asks.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "service_fixture.h"

namespace kavreld_test {
namespace {

constexpr int kApplyMs = 30000;

class ProfileTest : public ServiceTest {
 protected:
  bool StartsKavreld() const override { return false; }
  std::string ConfigText() const override { return "profile-directory = " + Profiles() + "\n"; }

  std::string Profiles() const { return Path("profile.d"); }
  std::string Profile(const std::string& name, const std::string& text) const {
    ::mkdir(Profiles().c_str(), 0755);
    const std::string path = Profiles() + "/" + name;
    WriteFile(path, text);
    return path;
  }
  void Reload(const std::string& config) {
    WriteFile(Path("kavreld.conf"), config);
    kavreld_.Signal(SIGHUP);
  }
};

const char* const kFleet = R"({"kavrel-profile": 1, "mainboard": {"wifi": {"wifi": "Disable"}, "gps": {"gps": "Off"},
                                 "sim": {"2": {"sim": "SIM Card 2"}}}})";

TEST_F(ProfileTest, AppliedAtStartOnReloadAndWhenTheControllerComesBackReset) {
  const std::string fleet = Profile("10-fleet.json", kFleet);
  Profile("notes.txt", "not a profile");
  StartKavreld();
  ASSERT_TRUE(WaitForLog("profile " + fleet + " applied (start): 3 items changed, flash not written", kApplyMs))
      << Log();
  EXPECT_EQ(Sim("get wifi"), "8");
  EXPECT_EQ(Sim("get gps"), "0");
  EXPECT_EQ(Sim("get sim1"), "0");
  const std::string log = Log();
  for (const char* line :
       {"notice: profile PATH: wifi wifi Enable -> Disable: changed KAVREL_PROFILE=PATH KAVREL_OCCASION=start "
        "KAVREL_ITEM=wifi KAVREL_INDEX= KAVREL_BEFORE={\"wifi\":\"Enable\"} KAVREL_AFTER={\"wifi\":\"Disable\"} "
        "KAVREL_DISRUPTIVE=no KAVREL_RESULT=changed",
        "notice: profile PATH: sim 2 sim SIM Card 1 -> SIM Card 2: changed KAVREL_PROFILE=PATH KAVREL_OCCASION=start "
        "KAVREL_ITEM=sim KAVREL_INDEX=2"}) {
    std::string expected = line;
    for (size_t at; (at = expected.find("PATH")) != std::string::npos;) expected.replace(at, 4, fleet);
    EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
  }
  EXPECT_EQ(log.find("notes.txt"), std::string::npos) << log;

  // The controller is reset while its device is away: its settings come back
  // from the flash, which the profile did not write.
  ::unlink(DeviceLink().c_str());
  sim_.Hangup();
  ASSERT_TRUE(WaitForLog("went away")) << Log();
  Sim("power-cycle");
  EXPECT_EQ(Sim("get wifi"), "9");
  std::string error;
  ASSERT_TRUE(sim_.Start(&error)) << error;
  LinkDevice();
  ASSERT_TRUE(
      WaitForLog("profile " + fleet + " applied (controller back): 3 items changed, flash not written", kApplyMs))
      << Log();
  EXPECT_EQ(Sim("get wifi"), "8");
  EXPECT_EQ(Sim("get gps"), "0");

  Reload(ConfigText());
  ASSERT_TRUE(WaitForLog("profile " + fleet + " applied (reload): the controller already matches it", kApplyMs))
      << Log();
  // Through the same arbitration as every client: the audit names kavrelctl.
  EXPECT_NE(Log().find("KAVREL_CLIENT_COMM=kavrelctl"), std::string::npos) << Log();
}

TEST_F(ProfileTest, AProfileThatFailsItsChecksIsRefusedWholeAndKavreldServesOn) {
  const std::string bad = Profile("20-bad.json", R"({"kavrel-profile": 1, "mainboard": {"wifi": {"wifi": "Disable"},
                                                      "gps": {"gps": "sometimes"}}})");
  const std::string watchdog =
      Profile("30-watchdog.json", R"({"kavrel-profile": 1, "mainboard": {"watchdog": {"watchdog": "Enable"}}})");
  StartKavreld();
  ASSERT_TRUE(WaitForLog("profile " + watchdog + " is refused whole", kApplyMs)) << Log();
  const std::string log = Log();
  EXPECT_NE(log.find("error: profile " + bad + ": " + bad + ": /mainboard/gps/gps: bad value \"sometimes\""),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("profile " + bad + " is refused whole, nothing of it applied (start)"), std::string::npos) << log;
  EXPECT_NE(log.find("/mainboard/watchdog/watchdog: the profile enables the watchdog"), std::string::npos) << log;
  EXPECT_EQ(Sim("get wifi"), "9");
  EXPECT_EQ(Sim("get watchdog"), "0");
  RawClient client(ControlSocket());
  client.SendPacket(ReadRequest(1));
  EXPECT_TRUE(client.ReadPacket(5000));

  // Allowed by the configuration, the watchdog's profile applies; the bad one
  // is still refused.
  Reload(ConfigText() + "profile-allow-watchdog = yes\n");
  ASSERT_TRUE(WaitForLog("profile " + watchdog + " applied (reload): 1 item changed", kApplyMs)) << Log();
  EXPECT_EQ(Sim("get watchdog"), "128");
  EXPECT_EQ(Sim("get wifi"), "9");
}

TEST_F(ProfileTest, TheFlashIsWrittenOnlyWhenTheProfileAsksForIt) {
  const std::string saved = Profile("10-saved.json", R"({"kavrel-profile": 1, "save": true,
                                                        "mainboard": {"bt": {"bt": "Disable"}}})");
  StartKavreld();
  ASSERT_TRUE(WaitForLog("profile " + saved + " applied (start): 1 item changed, flash written", kApplyMs)) << Log();
  Sim("power-cycle");
  EXPECT_EQ(Sim("get bt"), "0");
}

}  // namespace
}  // namespace kavreld_test
