// SPDX-License-Identifier: MIT
// The device behind COM6 goes away while the link is open (run in a simulator
// session of its own: the line stays closed afterwards).
#include <future>
#include <thread>

#include "captured_stdout.h"
#include "link_fixture.h"

using VanishingDeviceTest = LinkTest;

TEST_F(VanishingDeviceTest, PendingAndLaterCommandsFailAtOnceAndDisconnectReturns) {
  const size_t before = RequestCount();
  Sim("fault silent");
  int version = -9;
  auto pending = std::async(std::launch::async, [&] { return GetMCUVersion(&version); });
  ASSERT_TRUE(WaitForRequests(before + 1, std::chrono::milliseconds(2000)));
  Sim("hangup");
  EXPECT_EQ(pending.get(), RESULT_NOT_CONNECTED);
  EXPECT_EQ(version, -9);

  const double cpu = ProcessCpuSeconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_LT(ProcessCpuSeconds() - cpu, 0.2) << "the receiver spins on the dead port";
  EXPECT_EQ(GetMCUVersion(&version), RESULT_NOT_CONNECTED);

  CapturedStdout out;
  Disconnect();
  EXPECT_NE(out.Text().find("Thread End."), std::string::npos);
}
