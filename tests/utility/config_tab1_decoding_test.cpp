// SPDX-License-Identifier: MIT
// "Config 1" with slot modes the library's decoding never yields: the rows
// follow the last defined mode.
#include <gtest/gtest.h>

#include "config_tab1_fixture.h"
#include "replace_decoded.h"

namespace {

// Slot modes the test reports in place of the library's decoding, when set.
std::optional<std::vector<int>> g_slotModes;

}  // namespace

extern "C" int GetPCIE_SATA_Mode(int* nPCIE5_CN3, int* nPCIE4_CN4) {
  return kavrel::test::ReplaceDecoded("GetPCIE_SATA_Mode", g_slotModes, nPCIE5_CN3, nPCIE4_CN4);
}

namespace kavrel::test {
namespace {

using namespace config1;

// A slot case whose second read decodes to these modes.
struct DecodedSlotCase : SlotCase {
  std::vector<int> decoded;
};
void PrintTo(const DecodedSlotCase& c, std::ostream* os) { *os << c.name; }

class SlotRowsDecodingTest : public Config1Test, public ::testing::WithParamInterface<DecodedSlotCase> {
 protected:
  void TearDown() override {
    Config1Test::TearDown();
    g_slotModes.reset();
  }
};

TEST_P(SlotRowsDecodingTest, RowsFollowTheLastDefinedSlotMode) {
  ReadSlotModes(GetParam());
  g_slotModes = GetParam().decoded;
  ReadSlotModesAgain(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    UndefinedModes, SlotRowsDecodingTest,
    ::testing::Values(
        DecodedSlotCase{{"undefined_keeps_hidden", 0, SlotCase::Then::Read, 3, "Undefined", "Undefined", false, false},
                        {2, -1}},
        DecodedSlotCase{{"undefined_keeps_shown", 3, SlotCase::Then::Read, 0, "Undefined", "Undefined", true, true},
                        {-1, 2}},
        DecodedSlotCase{{"one_undefined", 0, SlotCase::Then::Read, 3, "Undefined", "PCIE", false, true}, {2, 1}}),
    CaseName());

}  // namespace
}  // namespace kavrel::test
