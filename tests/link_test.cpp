// The serial link end to end: the transaction, the receive path, Connect and
// Disconnect, against the simulator over a real pseudo-terminal.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "captured_stdout.h"
#include "process_counts.h"
#include "sim_fixture.h"

namespace {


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

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

using LinkTest = SimTest;

}  // namespace

TEST_F(LinkTest, GetMCUVersionSendsItsFrameAndReadsTheReply) {
  int version = -1;
  EXPECT_EQ(GetMCUVersion(&version), RESULT_OK);
  EXPECT_EQ(version, 3);
  EXPECT_EQ(TakeRequests(), (std::vector<Bytes>{{0xF1, 0x00, 0x02, 0x01, 0xAC, 0xF2}}));
}

TEST_F(LinkTest, EachReplyFaultGivesItsResultAndLeavesTheLinkUsable) {
  const struct {
    const char* fault;
    int result;
    long maxMs;  // a wrong-length reply ends the wait at once
  } cases[] = {
      {"fault length +1", RESULT_FAILED, 500},
      {"fault length -1", RESULT_FAILED, 500},
      {"fault garbage", RESULT_OK, 500},
      {"fault garbage F1 00 02", RESULT_OK, 500},  // a start byte inside a frame restarts it
      {"fault split 6 15", RESULT_OK, 800},
      {"fault unterminated 30", RESULT_OK, 800},
      {"fault checksum", RESULT_TIMEOUT, 5000},
      {"fault escape", RESULT_TIMEOUT, 5000},
      {"fault silent", RESULT_TIMEOUT, 5000},
      {"fault other-reply", RESULT_TIMEOUT, 5000},
      {"fault delay 1300", RESULT_TIMEOUT, 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    Sim(c.fault);
    int version = -77;
    int result = 0;
    const long ms = ElapsedMs([&] { result = GetMCUVersion(&version); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(version, c.result == RESULT_OK ? 3 : -77);
    EXPECT_LE(ms, c.maxMs);
    if (c.result == RESULT_TIMEOUT) {
      EXPECT_GE(ms, 900);
    }
    if (std::string(c.fault).rfind("fault delay", 0) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));  // let the late reply arrive
    }
    Sim("fault clear");
    EXPECT_EQ(GetHWVersion(&version), RESULT_OK);
    EXPECT_EQ(version, 0);
  }
}

TEST_F(LinkTest, SettingReturnsTheAcknowledgementByteAsItCame) {
  for (int status : {0, 1, 5, 255}) {
    Sim("fault status " + std::to_string(status));
    EXPECT_EQ(SetGPSControl(1), status);
  }
}

TEST_F(LinkTest, FailedChecksSendNothing) {
  EXPECT_EQ(GetMCUVersion(nullptr), RESULT_NULL_ARGUMENT);
  EXPECT_EQ(SetGPSControl(2), RESULT_OUT_OF_RANGE);
  int version = 0;
  EXPECT_EQ(GetMCUVersion(&version), RESULT_OK);
  EXPECT_EQ(TakeRequests().size(), 1u);
}

TEST_F(LinkTest, ClosedLinkIsReportedBeforeTheArgumentChecks) {
  Disconnect();
  int version = -5;
  EXPECT_EQ(GetMCUVersion(nullptr), RESULT_NOT_CONNECTED);
  EXPECT_EQ(GetMCUVersion(&version), RESULT_NOT_CONNECTED);
  EXPECT_EQ(SetGPSControl(9), RESULT_NOT_CONNECTED);
  EXPECT_EQ(version, -5);
  Disconnect();  // harmless twice
  EXPECT_EQ(sim_.RequestCount(), 0u);
}

TEST_F(LinkTest, ASecondCallerWaitsUntilTheFirstTransactionEnds) {
  Sim("fault delay 400");
  int first = 0, second = 0;
  auto a = std::async(std::launch::async, [&] { return GetMCUVersion(&first); });
  ASSERT_TRUE(sim_.WaitForRequests(1, 2000));
  auto b = std::async(std::launch::async, [&] { return GetHWVersion(&second); });
  EXPECT_FALSE(sim_.WaitForRequests(2, 200)) << "second request sent while the first waited";
  EXPECT_EQ(a.get(), RESULT_OK);
  EXPECT_EQ(b.get(), RESULT_OK);
  const auto requests = TakeRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0][3], 0x01);
  EXPECT_EQ(requests[1][3], 0x02);
}

TEST_F(LinkTest, OverlongFrameIsDroppedAndTheNextReplyAccepted) {
  Bytes noise = {0xF1};
  noise.insert(noise.end(), 1100, 0x11);
  noise.push_back(0xF2);
  ASSERT_TRUE(sim_.Send(noise));
  int version = 0;
  EXPECT_EQ(GetMCUVersion(&version), RESULT_OK);
  EXPECT_EQ(version, 3);
}

TEST_F(LinkTest, ConnectWithoutADeviceFailsAndCommandsReportTheClosedLink) {
  Disconnect();
  ::setenv("KAVREL_SERIAL_PORT", "/nonexistent/ttyKavrel", 1);
  StdoutToFile out;
  EXPECT_EQ(Connect(), RESULT_NOT_CONNECTED);
  int version = 0;
  EXPECT_EQ(GetMCUVersion(&version), RESULT_NOT_CONNECTED);
  EXPECT_NE(out.Text().find("CreateFile failed with error 2.\n"), std::string::npos);
}

TEST_F(LinkTest, PortHeldElsewhereIsNotOpenedTwice) {
  Disconnect();
  const int holder = open(sim_.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(Connect(), RESULT_NOT_CONNECTED);
  close(holder);
  EXPECT_EQ(Connect(), RESULT_OK);
  int version = 0;
  EXPECT_EQ(GetMCUVersion(&version), RESULT_OK);
}

TEST_F(LinkTest, ConnectTwiceKeepsOneReceiverAndOnePort) {
  Disconnect();
  const int threads = ThreadCount();
  const int descriptors = DescriptorsOpenOn(sim_.SlavePath());  // the simulator keeps one
  ASSERT_EQ(Connect(), RESULT_OK);
  ASSERT_EQ(Connect(), RESULT_OK);
  EXPECT_EQ(ThreadCount(), threads + 2);  // the receiver and the parked callback worker
  EXPECT_EQ(DescriptorsOpenOn(sim_.SlavePath()), descriptors + 1);
  int version = 0;
  EXPECT_EQ(GetMCUVersion(&version), RESULT_OK);
  Disconnect();
  EXPECT_EQ(ThreadCount(), threads);
  EXPECT_EQ(DescriptorsOpenOn(sim_.SlavePath()), descriptors);
}

TEST_F(LinkTest, VanishingDeviceEndsTheWaitWithoutSpinningAndTheLinkCanBeReopened) {
  Sim("fault silent");
  int version = -9;
  auto pending = std::async(std::launch::async, [&] { return GetMCUVersion(&version); });
  ASSERT_TRUE(sim_.WaitForRequests(1, 2000));
  sim_.Hangup();
  EXPECT_EQ(pending.get(), RESULT_NOT_CONNECTED);
  EXPECT_EQ(version, -9);

  const double before = CpuSeconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LT(CpuSeconds() - before, 0.1) << "the receiver spins on the dead port";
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
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int version = 0;
        GetMCUVersion(&version);
        std::exit(version == 3 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(LinkTest, TraceShowsEachFrameUntilDisconnect) {
  std::string text;
  {
    StdoutToFile out;
    int version = 0;
    ASSERT_EQ(GetMCUVersion(&version), RESULT_OK);
    Disconnect();
    GetMCUVersion(&version);
    text = out.Text();
  }
  EXPECT_NE(text.find("\r\nWrite => f1 00 02 01 ac f2 \r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Read  <= f1 00 02 01 03 b4 f2  CRC:b4(b4)\r\nDecoding=>  00 02 01 03 b4\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Disconnect.\r\n"), std::string::npos);
  EXPECT_EQ(text.find("Write", text.find("Disconnect.")), std::string::npos) << "traced after Disconnect";
  EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1) << "Disconnect closed standard output";
}
