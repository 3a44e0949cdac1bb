// SPDX-License-Identifier: MIT
// A reply that comes after its request gave up must not be taken for the
// answer to the next request of the same kind, where the reply shows which
// request it answers (the G-sensor register, the battery module's inner
// header).
#include <functional>

#include "sim_fixture.h"

namespace {

struct LateReplyCase {
  const char* name;
  std::vector<std::string> setup;
  std::function<int()> timedOut;  // its reply is held past the wait
  long lateMs;                    // when that reply comes, from its request
  std::function<int(int*)> next;  // its own reply comes after the late one
  long nextMs;
  int expectedResult;
  int expectedValue;
};

class LateReplyTest : public SimTest {};

TEST_F(LateReplyTest, TheNextRequestCompletesWithItsOwnReply) {
  const LateReplyCase cases[] = {
      {"G-sensor register 29, then register 44",
       {"set gsensor 29 90", "set gsensor 44 17"},
       [] { unsigned char b[1]; return GetGsensorData(29, b, 1); }, 1300,
       [](int* v) {
         unsigned char b[1] = {0};
         const int r = GetGsensorData(44, b, 1);
         *v = b[0];
         return r;
       },
       600, RESULT_OK, 17},
      {"battery MCU version, then HW version",
       {"set bat-mcu-version 7", "set bat-hw-version 9"},
       [] { int v; return ExBat_GetMCUVersion(&v); }, 2300,
       [](int* v) { return ExBat_GetHWVersion(v); }, 600, RESULT_OK, 9},
  };
  for (const LateReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& line : c.setup) Sim(line);
    Sim("fault delay " + std::to_string(c.lateMs));
    EXPECT_EQ(c.timedOut(), RESULT_TIMEOUT);
    Sim("fault delay " + std::to_string(c.nextMs));
    int value = -1;
    EXPECT_EQ(c.next(&value), c.expectedResult);
    EXPECT_EQ(value, c.expectedValue);
  }
}

// A battery reply that answers no earlier request and not the waiting one
// either is still this request's reply, and wrong: RESULT_BAD_REPLY.
TEST_F(LateReplyTest, AWrongInnerHeaderThatAnswersNoEarlierRequestIsABadReply) {
  Sim("fault inner-header address");
  int version = -1;
  EXPECT_EQ(ExBat_GetHWVersion(&version), RESULT_BAD_REPLY);
  EXPECT_EQ(version, -1);
}

}  // namespace
