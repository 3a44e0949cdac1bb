// SPDX-License-Identifier: MIT
// Everything at once through kavreld, as on a deployed machine: the utility
// open on its first page (Qt's offscreen platform), kavrelctl status, get and
// monitor, a program setting and reading back, and the alarm reaching the
// monitor.
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "service_fixture.h"

namespace kavreld_test {
namespace {

constexpr int kWaitMs = 120000;

class UtilityTest : public ServiceTest {};

TEST_F(UtilityTest, TheUtilityKavrelctlAndAProgramShareTheControllerWithoutFailure) {
#ifndef KAVREL_UTILITY_BIN
  GTEST_SKIP() << "the utility is not built (KAVREL_BUILD_UTILITY=OFF or no Qt 6)";
#else
  Child utility = Child({KAVREL_UTILITY_BIN},
                        {"KAVREL_SERIAL_PORT=" + ControlSocket(), "KAVREL_TRACE=0", "QT_QPA_PLATFORM=offscreen"},
                        Path("utility.out"));
  Child monitor = RunKavrelctl({"monitor"}, "monitor.out");
  // The utility's first page reads its values through kavreld.
  const size_t before = sim_.RequestCount();
  ASSERT_TRUE(WaitFor([&] { return sim_.RequestCount() >= before + 10; }, kWaitMs)) << Log();
  ASSERT_TRUE(WaitFor([&] { return monitor.Output().find("monitoring") != std::string::npos; }, kWaitMs));

  Child program = RunLibraryClient({"loop", "wol", "40"}, "program.out");
  std::vector<Child> runs;
  for (int i = 0; i < 3; ++i) {
    runs.push_back(RunKavrelctl({"status"}, "status" + std::to_string(i) + ".out"));
    runs.push_back(RunKavrelctl({"get", "voltage"}, "get" + std::to_string(i) + ".out"));
  }
  Sim("notify alarm 3");
  EXPECT_EQ(program.Wait(kWaitMs), 0) << program.Output();
  for (Child& run : runs) EXPECT_EQ(run.Wait(kWaitMs), 0) << run.Output();
  EXPECT_TRUE(WaitFor([&] { return monitor.Output().find("Over voltage, Lower voltage") != std::string::npos; },
                      kWaitMs))
      << monitor.Output();
  EXPECT_TRUE(utility.Running()) << utility.Output();
  monitor.Signal(SIGTERM);
  EXPECT_EQ(monitor.Wait(kWaitMs), 0);
  utility.Signal(SIGTERM);
  utility.Wait(kWaitMs);
  EXPECT_EQ(Log().find("got no reply"), std::string::npos) << Log();
#endif
}

}  // namespace
}  // namespace kavreld_test
