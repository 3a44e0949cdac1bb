// SPDX-License-Identifier: MIT
// A client whose requests the controller never answers costs only itself:
// beside three of them, a program on the control socket gets every answer;
// they are slowed, logged once each, then disconnected. The hostile clients
// send reads the routing table knows but the controller leaves unanswered.
#include <ostream>
#include <string>

#include "Kavrel.h"
#include "service_fixture.h"

namespace kavreld_test {
namespace {

constexpr int kHostiles = 3;
constexpr int kReadsPerRun = 200;
constexpr int kMaxRuns = 100;
constexpr int kRunMs = 60000;
constexpr int kDisconnectMs = 60000;

struct Hostile {
  const char* name;
  bool readOnly;  // on the read-only socket; else on the control socket, in its group
  Bytes request;
};

const Hostile kHostileKinds[] = {
    // A battery module read whose inner checksum is wrong (00): the module
    // drops it, and the battery read waits 2 s.
    {"BatteryReadWithABadInnerChecksum", false,
     {0x80, 0x06, 0x01, 0x06, 0x00, 0xF1, 0x0A, 0x02, 0x0B, 0x00, 0xF2}},
    // A G-sensor read of register 255: a query of the right length that the
    // controller does not answer, so the read-only socket forwards it.
    {"GsensorReadPastTheLastRegister", true, {0x00, 0x02, 0x23, 0xFF, 0x01}},
};

void PrintTo(const Hostile& hostile, std::ostream* out) { *out << hostile.name; }

class FairnessTest : public ServiceTest, public ::testing::WithParamInterface<Hostile> {
  std::string ConfigText() const override {
    return "line-hold = 50\n"
           "client-line-time = 100\n"
           "client-timeout-limit = 3\n";
  }
};

TEST_P(FairnessTest, AGoodClientGetsEveryAnswerWhileHostileClientsAreSlowedThenDisconnected) {
  const Hostile& hostile = GetParam();
  std::vector<Child> hostiles;
  for (int i = 0; i < kHostiles; ++i) {
    const std::string output = "hostile" + std::to_string(i) + ".out";
    hostiles.push_back(
        RunFloodAsNobody(hostile.request, 0, output, hostile.readOnly ? ReadOnlySocket() : ControlSocket()));
  }
  // The hostile requests reach the controller before the good client starts.
  ASSERT_TRUE(sim_.WaitForRequests(1, 10000));

  const std::string disconnected = "of its requests timed out while the controller answered others";
  int runs = 0;
  while (Occurrences(Log(), disconnected) < kHostiles) {
    ASSERT_LT(runs, kMaxRuns) << Log();
    const std::string output = "good" + std::to_string(runs++) + ".out";
    Child good = RunLibraryClient({"read", std::to_string(kReadsPerRun)}, output);
    ASSERT_EQ(good.Wait(kRunMs), 0) << good.Output();
    const std::string ok = "result " + std::to_string(RESULT_OK) + "\n";
    EXPECT_EQ(Occurrences(good.Output(), ok), static_cast<size_t>(kReadsPerRun)) << good.Output();
  }
  for (Child& child : hostiles) {
    ASSERT_EQ(child.Wait(kDisconnectMs), 0);
    EXPECT_NE(child.Output().find("closed"), std::string::npos) << child.Output();
  }
  const std::string log = Log();
  EXPECT_EQ(Occurrences(log, "is slowed: its requests keep timing out"), static_cast<size_t>(kHostiles)) << log;
  EXPECT_EQ(Occurrences(log, "disconnected: 3 " + disconnected), static_cast<size_t>(kHostiles)) << log;
  EXPECT_NE(log.find(std::string("uid 65534") + (hostile.readOnly ? ", read-only socket" : "") + ") is slowed"),
            std::string::npos)
      << log;
}

INSTANTIATE_TEST_SUITE_P(Hostiles, FairnessTest, ::testing::ValuesIn(kHostileKinds),
                         [](const ::testing::TestParamInfo<Hostile>& param) { return param.param.name; });

}  // namespace
}  // namespace kavreld_test
