// SPDX-License-Identifier: MIT
// "Config 3" with startup/shutdown codes the library's decoding never yields.
#include <gtest/gtest.h>

#include "dialogconfigtab3.h"
#include "page_fixture.h"
#include "replace_decoded.h"

namespace {

// A startup/shutdown code the test reports in place of the library's decoding.
std::optional<std::vector<int>> g_startupShutdownCode;

}  // namespace

extern "C" int GetStartupShutdownOption(int* nStartupShutdownOption) {
  return kavrel::test::ReplaceDecoded("GetStartupShutdownOption", g_startupShutdownCode, nStartupShutdownOption);
}

namespace kavrel::test {
namespace {

using C = CDialogConfigTab3;

class Config3DecodingTest : public PageTest<CDialogConfigTab3> {
 protected:
  void TearDown() override {
    PageTest::TearDown();
    g_startupShutdownCode.reset();
  }
};

TEST_F(Config3DecodingTest, StartupShutdownCodesOutsideTheTableShowUndefined) {
  for (int code : {4, -1, 255}) {
    g_startupShutdownCode = std::vector<int>{code};
    page->Rearm();
    RefreshSteps({C::kVoltageLevel});
    EXPECT_EQ(Text(C::kVoltageLevel), "Undefined") << code;
  }
}

}  // namespace
}  // namespace kavrel::test
