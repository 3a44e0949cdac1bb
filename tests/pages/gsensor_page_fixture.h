// SPDX-License-Identifier: MIT
// The G-Sensor page against the simulator, with its register table's rows
// and the simulated sensor's registers.
#pragma once

#include <string>
#include <vector>

#include "dialogconfigtab4.h"
#include "page_fixture.h"

namespace kavrel::test {

using C = CDialogConfigTab4;

constexpr int kAxisFields[] = {C::kAxisX, C::kAxisY, C::kAxisZ};

class GsensorPageTest : public PageTest<CDialogConfigTab4> {
 protected:
  std::vector<std::vector<std::string>> TableRows() const { return Rows(*page, C::kRegisterTable); }
  int Register(int reg) { return std::stoi(line.Command("get gsensor " + std::to_string(reg))); }
};

}  // namespace kavrel::test
