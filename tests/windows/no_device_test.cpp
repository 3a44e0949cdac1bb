// SPDX-License-Identifier: MIT
// No device named COM6 (run without the simulator).
#include <gtest/gtest.h>

#include "Kavrel.h"
#include "captured_stdout.h"

TEST(NoDeviceTest, ConnectFailsOnBothNamesAndCommandsReportTheClosedLink) {
  CapturedStdout out;
  EXPECT_EQ(Connect(), RESULT_NOT_CONNECTED);
  int version = -5;
  EXPECT_EQ(GetMCUVersion(&version), RESULT_NOT_CONNECTED);
  EXPECT_EQ(SetGPSControl(9), RESULT_NOT_CONNECTED);
  EXPECT_EQ(ExBat_GetMCUVersion(nullptr), RESULT_NOT_CONNECTED);
  EXPECT_EQ(version, -5);
  const std::string text = out.Text();
  // The error of the second name, the device-namespace one: not found.
  EXPECT_EQ(Occurrences(text, "CreateFile failed with error 2.\n"), 1u) << text;
  EXPECT_EQ(text.find("Connect to COM"), std::string::npos) << text;
}

TEST(NoDeviceTest, DisconnectWithoutConnectReturns) {
  Disconnect();
  Disconnect();
  int version = 0;
  EXPECT_EQ(GetMCUVersion(&version), RESULT_NOT_CONNECTED);
}
