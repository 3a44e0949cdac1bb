// SPDX-License-Identifier: MIT
// "Config 2" with output levels the library's decoding never yields.
#include <gtest/gtest.h>

#include "dialogconfigtab2.h"
#include "page_fixture.h"
#include "replace_decoded.h"

namespace {

// GPO levels the test reports in place of the library's decoding, when set.
std::optional<std::vector<int>> g_gpoLevels;

}  // namespace

extern "C" int GetMDOStatus(int* nMDO1, int* nMDO2, int* nMDO3, int* nMDO4) {
  return kavrel::test::ReplaceDecoded("GetMDOStatus", g_gpoLevels, nMDO1, nMDO2, nMDO3, nMDO4);
}

namespace kavrel::test {
namespace {

using C = CDialogConfigTab2;

class Config2DecodingTest : public PageTest<CDialogConfigTab2> {
 protected:
  void TearDown() override {
    PageTest::TearDown();
    g_gpoLevels.reset();
  }
};

TEST_F(Config2DecodingTest, GpoLevelsOutsideTheTableShowUndefined) {
  g_gpoLevels = std::vector<int>{1, 3, 0, -1};

  RefreshSteps({C::kGpo1, C::kGpo2, C::kGpo3, C::kGpo4});

  const std::map<int, const char*> gpo = {
      {C::kGpo1, "High"}, {C::kGpo2, "Undefined"}, {C::kGpo3, "Low"}, {C::kGpo4, "Undefined"}};
  for (const auto& [field, text] : gpo) EXPECT_EQ(Text(field), text) << field;
}

}  // namespace
}  // namespace kavrel::test
