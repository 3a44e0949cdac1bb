// SPDX-License-Identifier: MIT
// The program's name and version as its windows show them.
#pragma once

namespace kavrel::ui {

constexpr const char* kProgramName = "Kavrel_Utility";

}  // namespace kavrel::ui
