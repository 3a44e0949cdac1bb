// SPDX-License-Identifier: MIT
// The serial link on Linux: the request frames, the pseudo-terminal itself, and
// a device that vanishes (the tests Windows shares are in portable/link_test.cpp).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "captured_stdout.h"
#include "process_counts.h"
#include "sim_fixture.h"

namespace {

// Checks the serial link by calling the library's public functions against a simulator's
// pseudo-terminal, and watches the side effects from outside through descriptor counts, thread
// counts and processor time. Tests that need a closed port call Disconnect before they change the
// environment or take a baseline. The helper resolves the path with realpath, then compares it
// with each /proc/self/fd link below 1024, so it returns -1 for a path that does not resolve and
// otherwise a count.
int DescriptorsOpenOn(const std::string& path) {
  char real[PATH_MAX];
  if (realpath(path.c_str(), real) == nullptr) return -1;
  int n = 0;
  for (int fd = 0; fd < 1024; ++fd) {
    char link[64], target[PATH_MAX] = {};
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t len = readlink(link, target, sizeof target - 1);
    if (len > 0 && std::string(target, static_cast<size_t>(len)) == real) ++n;
  }
  return n;
}

}  // namespace

TEST_F(LinkTest, GetMCUVersionSendsItsFrameAndReadsTheReply) {
  int version = -1;
  EXPECT_EQ(GetMCUVersion(&version), RESULT_OK);
  EXPECT_EQ(version, 3);
  EXPECT_EQ(TakeRequests(), (std::vector<Bytes>{{0xF1, 0x00, 0x02, 0x01, 0xAC, 0xF2}}));
}

TEST_F(LinkTest, ConnectWithoutADeviceFailsAndCommandsReportTheClosedLink) {
  Disconnect();
  ::setenv("KAVREL_SERIAL_PORT", "/nonexistent/ttyKavrel", 1);
  // The capture must exist before Connect, because the trace is searched for text printed from
  // here on. Error 2 is ENOENT, the result of opening a path that does not exist.
  CapturedStdout out;
  EXPECT_EQ(Connect(), RESULT_NOT_CONNECTED);
  int version = 0;
  EXPECT_EQ(GetMCUVersion(&version), RESULT_NOT_CONNECTED);
  EXPECT_NE(out.Text().find("CreateFile failed with error 2.\n"), std::string::npos);
}

TEST_F(LinkTest, PortHeldElsewhereIsNotOpenedTwice) {
  Disconnect();
  const int holder = open(TestSimulator().SlavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(holder, 0);
  // An flock lock belongs to the open file description, so this second open in the same process
  // conflicts just as another program's would. Closing holder releases it, and the same Connect
  // then succeeds.
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(Connect(), RESULT_NOT_CONNECTED);
  close(holder);
  EXPECT_EQ(Connect(), RESULT_OK);
  int version = 0;
  EXPECT_EQ(GetMCUVersion(&version), RESULT_OK);
}

TEST_F(LinkTest, ConnectTwiceKeepsOneReceiverAndOnePort) {
  Disconnect();
  // Both baselines are taken with the link closed, so the differences below belong to the
  // connection alone.
  const int threads = ThreadCount();
  const int descriptors = DescriptorsOpenOn(TestSimulator().SlavePath());  // the simulator keeps one
  ASSERT_EQ(Connect(), RESULT_OK);
  ASSERT_EQ(Connect(), RESULT_OK);
  EXPECT_EQ(ThreadCount(), threads + 2);  // the receiver and the parked callback worker
  EXPECT_EQ(DescriptorsOpenOn(TestSimulator().SlavePath()), descriptors + 1);
  int version = 0;
  EXPECT_EQ(GetMCUVersion(&version), RESULT_OK);
  Disconnect();
  EXPECT_EQ(ThreadCount(), threads);
  EXPECT_EQ(DescriptorsOpenOn(TestSimulator().SlavePath()), descriptors);
}

TEST_F(LinkTest, VanishingDeviceEndsTheWaitWithoutSpinningAndTheLinkCanBeReopened) {
  Sim("fault silent");
  int version = -9;
  auto pending = std::async(std::launch::async, [&] { return GetMCUVersion(&version); });
  // The hangup must come while the call is waiting, so the request has to have reached the
  // simulator first.
  ASSERT_TRUE(TestSimulator().WaitForRequests(1, 2000));
  TestSimulator().Hangup();
  EXPECT_EQ(pending.get(), RESULT_NOT_CONNECTED);
  // The starting value -9 shows that a failed call leaves its output untouched.
  EXPECT_EQ(version, -9);

  const double before = ProcessCpuSeconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A thread spinning for the 300 ms would use about 0.3 s of processor time, three times this
  // limit.
  EXPECT_LT(ProcessCpuSeconds() - before, 0.1) << "the receiver spins on the dead port";
  EXPECT_EQ(GetMCUVersion(&version), RESULT_NOT_CONNECTED);

  Disconnect();
  kavrel::sim::Simulator fresh;
  std::string error;
  ASSERT_TRUE(fresh.Start(&error)) << error;
  ::setenv("KAVREL_SERIAL_PORT", fresh.SlavePath().c_str(), 1);
  ASSERT_EQ(Connect(), RESULT_OK);
  EXPECT_EQ(GetMCUVersion(&version), RESULT_OK);
  EXPECT_EQ(version, 3);
  Disconnect();
}

TEST_F(LinkTest, HostMayExitWithoutDisconnect) {
  // The threadsafe style runs the test binary again for the child process, instead of continuing
  // from a fork of a process that already has threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int version = 0;
        GetMCUVersion(&version);
        std::exit(version == 3 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

