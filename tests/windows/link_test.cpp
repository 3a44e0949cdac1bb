// Kavrel.dll's serial link on COM6 end to end: the transaction, the receive
// path under line faults, Connect and Disconnect, the trace, and an idle link
// that sleeps.
#include <cstdlib>
#include <future>
#include <thread>

#include "captured_stdout.h"
#include "link_fixture.h"

TEST_F(LinkTest, GetMCUVersionReadsTheReplyAndTracesBothFrames) {
  Sim("set mcu-version 3");
  CapturedStdout out;
  int version = -1;
  EXPECT_EQ(GetMCUVersion(&version), RESULT_OK);
  EXPECT_EQ(version, 3);
  const std::string text = out.Text();
  EXPECT_NE(text.find("\r\nWrite => f1 00 02 01 ac f2 \r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Read  <= f1 00 02 01 03 b4 f2  CRC:b4(b4)\r\nDecoding=>  00 02 01 03 b4\r\n"),
            std::string::npos)
      << text;
}

TEST_F(LinkTest, EachReplyFaultGivesItsResultAndLeavesTheLinkUsable) {
  const struct {
    const char* fault;
    int result;
  } cases[] = {
      {"fault length +1", RESULT_FAILED},
      {"fault length -1", RESULT_FAILED},
      {"fault garbage", RESULT_OK},
      {"fault garbage F1 00 02", RESULT_OK},
      {"fault split 6 15", RESULT_OK},
      {"fault split 64 2", RESULT_OK},
      {"fault unterminated 30", RESULT_OK},
      {"fault checksum", RESULT_TIMEOUT},
      {"fault escape", RESULT_TIMEOUT},
      {"fault silent", RESULT_TIMEOUT},
      {"fault other-reply", RESULT_TIMEOUT},
  };
  Sim("set mcu-version 3");
  Sim("set hw-version 0");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    Sim(c.fault);
    int version = -77;
    EXPECT_EQ(GetMCUVersion(&version), c.result);
    EXPECT_EQ(version, c.result == RESULT_OK ? 3 : -77);
    Sim("fault clear");
    EXPECT_EQ(GetHWVersion(&version), RESULT_OK);
    EXPECT_EQ(version, 0);
  }
}

TEST_F(LinkTest, LateReplyIsDiscardedByTheNextTransaction) {
  Sim("set mcu-version 3");
  Sim("set hw-version 0");
  Sim("fault delay 1300");
  int version = -77;
  EXPECT_EQ(GetMCUVersion(&version), RESULT_TIMEOUT);
  EXPECT_EQ(GetHWVersion(&version), RESULT_OK);
  EXPECT_EQ(version, 0);
  EXPECT_EQ(GetMCUVersion(&version), RESULT_OK);
  EXPECT_EQ(version, 3);
}

TEST_F(LinkTest, SettingReturnsTheAcknowledgementByteAsItCame) {
  for (int status : {0, 1, 5, 255}) {
    SCOPED_TRACE(status);
    Sim("fault status " + std::to_string(status));
    EXPECT_EQ(SetGPSControl(1), status);
  }
}

TEST_F(LinkTest, ASecondCallerWaitsUntilTheFirstTransactionEnds) {
  const size_t before = sim_->RequestCount();
  Sim("fault delay 400");
  int first = 0, second = 0;
  auto a = std::async(std::launch::async, [&] { return GetMCUVersion(&first); });
  ASSERT_TRUE(sim_->WaitForRequests(before + 1, std::chrono::milliseconds(2000)));
  auto b = std::async(std::launch::async, [&] { return GetHWVersion(&second); });
  EXPECT_FALSE(sim_->WaitForRequests(before + 2, std::chrono::milliseconds(200)))
      << "second request sent while the first waited";
  EXPECT_EQ(a.get(), RESULT_OK);
  EXPECT_EQ(b.get(), RESULT_OK);
  EXPECT_EQ(sim_->RequestCount(), before + 2);
}

TEST_F(LinkTest, OverlongFrameIsDroppedAndTheNextReplyAccepted) {
  std::string noise = "send F1";
  for (int i = 0; i < 1100; ++i) noise += " 11";
  Sim(noise + " F2");
  Sim("set mcu-version 3");
  int version = 0;
  EXPECT_EQ(GetMCUVersion(&version), RESULT_OK);
  EXPECT_EQ(version, 3);
}

TEST_F(LinkTest, ConnectTracesTheSetUpAndRunsTheReceiverAtTimeCriticalPriority) {
  Disconnect();
  CapturedStdout out;
  ASSERT_EQ(Connect(), RESULT_OK);
  const std::string text = out.Text();
  EXPECT_NE(text.find("Connect to COM6.\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Current thread priority is 0xf\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Thread Start."), std::string::npos) << text;
}

TEST_F(LinkTest, ConnectTwiceKeepsOneReceiverAndDisconnectEndsIt) {
  CapturedStdout out;
  ASSERT_EQ(Connect(), RESULT_OK);
  int version = 0;
  EXPECT_EQ(GetMCUVersion(&version), RESULT_OK);
  Disconnect();
  EXPECT_EQ(GetMCUVersion(&version), RESULT_NOT_CONNECTED);
  const std::string text = out.Text();
  // The fixture's receiver and the second Connect's: each one ended.
  EXPECT_EQ(Occurrences(text, "Thread Start."), 1u) << text;
  EXPECT_EQ(Occurrences(text, "Thread End."), 2u) << text;
}

TEST_F(LinkTest, IdleLinkSleepsAndDisconnectEndsIt) {
  int version = 0;
  ASSERT_EQ(GetMCUVersion(&version), RESULT_OK);
  const double before = ProcessCpuSeconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_LT(ProcessCpuSeconds() - before, 0.2) << "the receiver spins on an idle line";
  CapturedStdout out;
  Disconnect();
  EXPECT_NE(out.Text().find("Disconnect.\r\nThread End."), std::string::npos);
}

TEST_F(LinkTest, TraceStopsAtDisconnectAndStandardOutputStaysOpen) {
  CapturedStdout out;
  int version = 0;
  ASSERT_EQ(GetMCUVersion(&version), RESULT_OK);
  Disconnect();
  EXPECT_EQ(GetMCUVersion(&version), RESULT_NOT_CONNECTED);
  std::printf("host line\n");
  const std::string text = out.Text();
  const size_t disconnect = text.find("Disconnect.\r\n");
  ASSERT_NE(disconnect, std::string::npos) << text;
  EXPECT_EQ(text.find("Write", disconnect), std::string::npos) << "traced after Disconnect";
  EXPECT_NE(text.find("host line", disconnect), std::string::npos) << "Disconnect closed standard output";
}

// KAVREL_SERIAL_PORT names the port on Windows as on Linux.
TEST_F(LinkTest, KavrelSerialPortNamesThePort) {
  Disconnect();
  const struct {
    const char* port;
    int result;
  } cases[] = {{"\\\\.\\COM6", RESULT_OK}, {"COM9", RESULT_NOT_CONNECTED}, {"", RESULT_OK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    ASSERT_EQ(_putenv_s("KAVREL_SERIAL_PORT", c.port), 0);
    CapturedStdout quiet;
    EXPECT_EQ(Connect(), c.result);
    Disconnect();
  }
  ASSERT_EQ(Connect(), RESULT_OK);
}
