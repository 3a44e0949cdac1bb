// SPDX-License-Identifier: MIT
// The accelerometer's register map as the G-Sensor page lists it: the
// register selector's items and the rows of the register table, from the
// shared register map.
#pragma once

#include <string>
#include <vector>

#include "gsensor_register_map.h"

namespace kavrel::ui {

// One row of the register table without its number and value.
struct GsensorRegisterRow {
  std::string name;
  std::string type;
  std::string description;
};

// Row 0 is register 0, row 1 stands for the reserved registers 1 to 28, and
// row i from 2 on is register i + 27.
constexpr int kGsensorTableRows = vocabulary::kGsensorRegisterCount + 1;
GsensorRegisterRow GsensorTableRow(int row);

// The registers from 29 on, read in one transaction.
constexpr int kFirstGsensorBlockRegister = vocabulary::kFirstGsensorBlockRegister;
constexpr int kGsensorBlockRegisters = vocabulary::kLastGsensorRegister - kFirstGsensorBlockRegister + 1;

// "00 : DEVID", "29 : THRESH_TAP" ... "57 : FIFO_STATUS".
std::vector<std::string> GsensorSelectorItems();

// The register that selector item index stands for: 0 for item 0, index + 28
// for the others.
int GsensorRegisterOfItem(int index);

}  // namespace kavrel::ui
