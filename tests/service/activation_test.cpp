// SPDX-License-Identifier: MIT
// Socket activation as systemd does it, run by hand with
// systemd-socket-activate: the control socket exists before kavreld, and the
// first client starts it.
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "service_fixture.h"

namespace kavreld_test {
namespace {

constexpr const char* kActivate = "/usr/bin/systemd-socket-activate";

class ActivationTest : public ServiceTest {
  bool StartsKavreld() const override { return false; }
};

TEST_F(ActivationTest, TheFirstClientStartsKavreldOnThePassedSocket) {
  struct stat status {};
  if (::stat(kActivate, &status) != 0) GTEST_SKIP() << kActivate << " is not installed";
  std::vector<std::string> argv = {kActivate, "--listen=" + ControlSocket()};
  const std::vector<std::string> kavreld = KavreldArguments();
  argv.insert(argv.end(), kavreld.begin(), kavreld.end());
  kavreld_ = Child(argv, {}, Path("kavreld.log"));
  ASSERT_TRUE(WaitForLog("Listening on", 20000)) << Log();

  RawClient client(ControlSocket());
  ASSERT_TRUE(client.connected());
  client.SendPacket(ReadRequest(1));
  const auto reply = client.ReadPacket(20000);
  ASSERT_TRUE(reply) << Log();
  EXPECT_EQ(reply->at(2), 1);
  // kavreld opened the read-only socket itself.
  RawClient readOnly(ReadOnlySocket());
  readOnly.SendPacket(WriteRequest(0x16, 8));
  EXPECT_TRUE(readOnly.ReadPacket(20000));
  EXPECT_EQ(sim_.RequestCount(), 1u);

  EXPECT_EQ(StopKavreld(), 0) << Log();
  // The passed socket belongs to whoever passed it; kavreld removes only its own.
  EXPECT_EQ(::stat(ControlSocket().c_str(), &status), 0);
  EXPECT_NE(::stat(ReadOnlySocket().c_str(), &status), 0);
}

}  // namespace
}  // namespace kavreld_test
