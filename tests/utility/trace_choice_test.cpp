// SPDX-License-Identifier: MIT
// Where the utility sends the library's trace: a desktop launch (output not a
// terminal) turns it off unless --trace asks for it or KAVREL_TRACE says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "trace_choice.h"

namespace kavrel::test {
namespace {

TEST(TraceChoiceTest, OffOnlyWithoutTerminalOrAskingAndNeverOverAChoiceMade) {
  struct Case {
    bool asked;
    bool terminal;
    const char* preset;  // nullptr: unset
    const char* after;   // nullptr: unset
  };
  const Case cases[] = {{false, false, nullptr, "0"},        {true, false, nullptr, nullptr},
                        {false, true, nullptr, nullptr},     {true, true, nullptr, nullptr},
                        {false, false, "/tmp/trace", "/tmp/trace"}};
  for (const Case& c : cases) {
    if (c.preset) setenv("KAVREL_TRACE", c.preset, 1);
    else unsetenv("KAVREL_TRACE");

    ui::ChooseTrace(c.asked, c.terminal);

    const char* after = std::getenv("KAVREL_TRACE");
    EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt,
              c.after ? std::optional<std::string>(c.after) : std::nullopt)
        << c.asked << c.terminal;
  }
  unsetenv("KAVREL_TRACE");
}

TEST(TraceChoiceTest, AskedByTheTraceOptionAnywhereAfterTheProgram) {
  const char* with[] = {"Kavrel_Utility", "-platform", "offscreen", "--trace"};
  const char* without[] = {"--trace", "-platform", "offscreen"};
  EXPECT_TRUE(ui::TraceAsked(4, with));
  EXPECT_FALSE(ui::TraceAsked(3, without));
}

}  // namespace
}  // namespace kavrel::test
