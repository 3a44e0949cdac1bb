// SPDX-License-Identifier: MIT
#include "gsensor_registers.h"

#include <cstdio>

namespace kavrel::ui {

namespace vocab = kavrel::vocabulary;

GsensorRegisterRow GsensorTableRow(int row) {
  if (row == 1) return {"Reserved", "", "Reserved; do not access"};
  const vocab::GsensorRegister& reg = vocab::kGsensorRegisters[row == 0 ? 0 : row - 1];
  return {reg.name, reg.type, reg.description};
}

std::vector<std::string> GsensorSelectorItems() {
  std::vector<std::string> items;
  for (const vocab::GsensorRegister& reg : vocab::kGsensorRegisters) {
    char item[64];
    std::snprintf(item, sizeof item, "%02d : %s", reg.number, reg.otherName ? reg.otherName : reg.name);
    items.emplace_back(item);
  }
  return items;
}

int GsensorRegisterOfItem(int index) { return index == 0 ? 0 : (index + 28) & 0xFF; }

}  // namespace kavrel::ui
