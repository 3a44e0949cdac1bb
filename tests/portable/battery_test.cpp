// SPDX-License-Identifier: MIT
// The battery module's exchange through the pass-through channel reports each
// of its outcomes, on Linux and under Wine alike.
#include "link_fixture.h"

using BatteryTest = LinkTest;

TEST_F(BatteryTest, EveryExchangeResult) {
  const struct {
    const char* setup;
    int result;
  } cases[] = {
      {"battery detach empty", RESULT_FAILED},
      {"battery detach silent", RESULT_TIMEOUT},
      {"fault silent", RESULT_TIMEOUT},
      {"fault checksum", RESULT_TIMEOUT},
      {"fault inner-short", RESULT_BAD_REPLY},
      {"fault inner-header device", RESULT_BAD_REPLY},
      {"fault inner-header command", RESULT_BAD_REPLY},
      {"fault inner-header address", RESULT_BAD_REPLY},
      {"fault inner-checksum", RESULT_BAD_CHECKSUM},
      {"fault length +1", RESULT_BAD_REPLY},  // a byte after the inner frame: it no longer ends with F2
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup);
    Sim(c.setup);
    int version = -3;
    int result = 0;
    const long ms = ElapsedMs([&] { result = ExBat_GetMCUVersion(&version); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(version, -3);
    if (c.result == RESULT_TIMEOUT) {
      EXPECT_GE(ms, 1900);
    }
    Sim("fault clear");
    Sim("battery attach");
  }
  Sim("set bat-mcu-version 3");
  int version = 0;
  EXPECT_EQ(ExBat_GetMCUVersion(&version), RESULT_OK);
  EXPECT_EQ(version, 3);
}
