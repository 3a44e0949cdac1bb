// SPDX-License-Identifier: MIT
// The serial link end to end, on Linux and under Wine alike: the transaction,
// the receive path under line faults, Connect and Disconnect, the trace, and
// an idle link that sleeps.
#include <cstdio>
#include <future>
#include <thread>

#include "captured_stdout.h"
#include "link_fixture.h"

// Drives the exported calls against the simulator: a test sets simulator values or arms a fault
// through Sim, calls the library and checks the result code, the output argument and often the
// count of request frames. The fixture connects before a body starts and disconnects after it, so
// a Connect or Disconnect in a body comes on top of that pair. An output variable whose value is
// checked starts at something other than the expected reply, so a stale value shows.
TEST_F(LinkTest, EachReplyFaultGivesItsResultAndLeavesTheLinkUsable) {
  // Three outcomes: a reply of the wrong length fails at once, noise or pauses around a good reply
  // still give the value, and a reply that is damaged, absent, another's or too late ends in the
  // timeout.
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
      {"fault split 64 2", RESULT_OK, 800},
      {"fault unterminated 30", RESULT_OK, 800},
      {"fault checksum", RESULT_TIMEOUT, 5000},
      {"fault escape", RESULT_TIMEOUT, 5000},
      {"fault silent", RESULT_TIMEOUT, 5000},
      {"fault other-reply", RESULT_TIMEOUT, 5000},
      {"fault delay 1300", RESULT_TIMEOUT, 5000},
  };
  Sim("set mcu-version 3");
  Sim("set hw-version 0");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    Sim(c.fault);
    int version = -77;
    int result = 0;
    const long ms = ElapsedMs([&] { result = GetMCUVersion(&version); });
    EXPECT_EQ(result, c.result);
    // A failed call must leave the output untouched: after "fault length +1" it still holds -77,
    // after "fault garbage" it holds 3.
    EXPECT_EQ(version, c.result == RESULT_OK ? 3 : -77);
    EXPECT_LE(ms, c.maxMs);
    // A bad reply must not cut the wait short, hence a lower bound beside the upper one.
    if (c.result == RESULT_TIMEOUT) {
      EXPECT_GE(ms, 900);
    }
    // After the 1300 ms delay the first reply may still be on its way; reading 0 and not 3 shows
    // that GetHWVersion got its own answer.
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
  // The fault is not cleared, so the test counts on it delaying a single reply. A 3 here would be
  // the late answer to the first call.
  EXPECT_EQ(GetHWVersion(&version), RESULT_OK);
  EXPECT_EQ(version, 0);
  EXPECT_EQ(GetMCUVersion(&version), RESULT_OK);
  EXPECT_EQ(version, 3);
}

// 255 has to come back as 255 and not as -1, so the byte must be widened without a sign.
TEST_F(LinkTest, SettingReturnsTheAcknowledgementByteAsItCame) {
  for (int status : {0, 1, 5, 255}) {
    SCOPED_TRACE(status);
    Sim("fault status " + std::to_string(status));
    EXPECT_EQ(SetGPSControl(1), status);
  }
}

TEST_F(LinkTest, FailedChecksSendNothing) {
  int v = 0;
  const size_t before = RequestCount();
  EXPECT_EQ(GetMCUVersion(nullptr), RESULT_NULL_ARGUMENT);
  EXPECT_EQ(SetGPSControl(2), RESULT_OUT_OF_RANGE);
  EXPECT_EQ(GetPortPowerConsumption(5, &v), RESULT_OUT_OF_RANGE);
  EXPECT_EQ(ExBat_SetDelayTimeControl(6), RESULT_OUT_OF_RANGE);
  EXPECT_EQ(ExBat_GetMDOStatus(&v, nullptr), RESULT_NULL_ARGUMENT);
  // The count is read over the control language and adds no request itself. The step to before + 1
  // below shows that the counter does move.
  EXPECT_EQ(RequestCount(), before);
  EXPECT_EQ(GetMCUVersion(&v), RESULT_OK);
  EXPECT_EQ(RequestCount(), before + 1);
}

TEST_F(LinkTest, ClosedLinkIsReportedBeforeTheArgumentChecks) {
  const size_t before = RequestCount();
  Disconnect();
  int version = -5;
  EXPECT_EQ(GetMCUVersion(nullptr), RESULT_NOT_CONNECTED);
  EXPECT_EQ(GetMCUVersion(&version), RESULT_NOT_CONNECTED);
  EXPECT_EQ(SetGPSControl(9), RESULT_NOT_CONNECTED);
  EXPECT_EQ(version, -5);
  Disconnect();  // harmless twice
  EXPECT_EQ(RequestCount(), before);
}

TEST_F(LinkTest, ASecondCallerWaitsUntilTheFirstTransactionEnds) {
  Sim("set mcu-version 3");
  Sim("set hw-version 0");
  const size_t before = RequestCount();
  Sim("fault delay 400");
  int first = 0, second = -1;
  auto a = std::async(std::launch::async, [&] { return GetMCUVersion(&first); });
  // The second caller may start only once the first request has arrived; otherwise it could go
  // first and the order checked below would not hold.
  ASSERT_TRUE(WaitForRequests(before + 1, std::chrono::milliseconds(2000)));
  auto b = std::async(std::launch::async, [&] { return GetHWVersion(&second); });
  // 200 ms stays inside the 400 ms delay; a window reaching past it would see the second request
  // sent rightly.
  EXPECT_FALSE(WaitForRequests(before + 2, std::chrono::milliseconds(200)))
      << "second request sent while the first waited";
  EXPECT_EQ(a.get(), RESULT_OK);
  EXPECT_EQ(b.get(), RESULT_OK);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(RequestCount(), before + 2);
  // The old count is also the index of the first new request: after 4 earlier frames, 0 to 3, the
  // new ones are 4 and 5.
  link_fixture::ExpectRequestCommands(before, {0x01, 0x02});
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

TEST_F(LinkTest, ConnectTwiceKeepsOneReceiverAndDisconnectEndsIt) {
  // The capture opens after the fixture's Connect, so it misses that receiver's start line but not
  // its end line: one start against two ends.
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
  // A receiver that polled without sleeping would use close to 1.5 s of CPU time over this pause.
  EXPECT_LT(ProcessCpuSeconds() - before, 0.2) << "the receiver spins on an idle line";
  CapturedStdout out;
  Disconnect();
  // The text is read as soon as Disconnect returns, so the receiver must have ended by then.
  EXPECT_NE(out.Text().find("Disconnect.\r\nThread End."), std::string::npos);
}

TEST_F(LinkTest, TraceShowsEachFrameUntilDisconnect) {
  Sim("set mcu-version 3");
  CapturedStdout out;
  int version = -1;
  ASSERT_EQ(GetMCUVersion(&version), RESULT_OK);
  EXPECT_EQ(version, 3);
  Disconnect();
  EXPECT_EQ(GetMCUVersion(&version), RESULT_NOT_CONNECTED);
  std::printf("host line\n");
  const std::string text = out.Text();
  EXPECT_NE(text.find("\r\nWrite => f1 00 02 01 ac f2 \r\n"), std::string::npos) << text;
  // The decoded line drops the f1 and f2 around the frame and keeps the checksum b4; 03 is the
  // version set above.
  EXPECT_NE(text.find("Read  <= f1 00 02 01 03 b4 f2  CRC:b4(b4)\r\nDecoding=>  00 02 01 03 b4\r\n"),
            std::string::npos)
      << text;
  const size_t disconnect = text.find("Disconnect.\r\n");
  ASSERT_NE(disconnect, std::string::npos) << text;
  EXPECT_EQ(text.find("Write", disconnect), std::string::npos) << "traced after Disconnect";
  EXPECT_NE(text.find("host line", disconnect), std::string::npos) << "Disconnect closed standard output";
}
