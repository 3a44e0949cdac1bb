// SPDX-License-Identifier: MIT
#include "gsensor_registers.h"

namespace kavrel::ui {

namespace vocab = kavrel::vocabulary;

GsensorRegisterRow GsensorTableRow(int row) {
  if (row == 1) return {QStringLiteral("Reserved"), QString(), QStringLiteral("Reserved; do not access")};
  const vocab::GsensorRegister& reg = vocab::kGsensorRegisters[row == 0 ? 0 : row - 1];
  return {QString::fromLatin1(reg.name), QString::fromLatin1(reg.type), QString::fromLatin1(reg.description)};
}

QStringList GsensorSelectorItems() {
  QStringList items;
  for (const vocab::GsensorRegister& reg : vocab::kGsensorRegisters) {
    items << QString::asprintf("%02d : %s", reg.number, reg.otherName ? reg.otherName : reg.name);
  }
  return items;
}

int GsensorRegisterOfItem(int index) { return index == 0 ? 0 : (index + 28) & 0xFF; }

}  // namespace kavrel::ui
