// SPDX-License-Identifier: MIT
// Kavrel.dll's serial link as only Windows has it: the COM port's name and the
// receiver's priority (the tests Linux shares are in portable/link_test.cpp).
#include <cstdlib>

#include "captured_stdout.h"
#include "link_fixture.h"

TEST_F(LinkTest, ConnectTracesTheSetUpAndRunsTheReceiverAtTimeCriticalPriority) {
  Disconnect();
  CapturedStdout out;
  ASSERT_EQ(Connect(), RESULT_OK);
  const std::string text = out.Text();
  EXPECT_NE(text.find("Connect to COM6.\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Current thread priority is 0xf\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Thread Start."), std::string::npos) << text;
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
