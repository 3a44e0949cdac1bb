// The accelerometer's register map as the G-Sensor page lists it: the
// register selector's items and the fixed texts of the register table.
#pragma once

#include <QStringList>

namespace kavrel::ui {

// One row of the register table without its number and value.
struct GsensorRegisterRow {
  const char* name;
  const char* type;
  const char* description;
};

// Row 0 is register 0, row 1 stands for the reserved registers 1 to 28, and
// row i from 2 on is register i + 27.
constexpr int kGsensorTableRows = 31;
extern const GsensorRegisterRow kGsensorRegisterRows[kGsensorTableRows];

// The first register after the reserved block; the table reads it and all
// registers after it in one transaction.
constexpr int kFirstGsensorBlockRegister = 29;
constexpr int kGsensorBlockRegisters = 29;

// "00 : DEVID", "29 : THRESH_TAP" ... "57 : FIFO_STATUS".
QStringList GsensorSelectorItems();

// The register that selector item index stands for: 0 for item 0, index + 28
// for the others.
int GsensorRegisterOfItem(int index);

}  // namespace kavrel::ui
