// SPDX-License-Identifier: MIT
// The accelerometer's register map: every register that may be accessed, with
// its name, access and description. Registers 1 to 28 are reserved and never
// accessed.
#pragma once

namespace kavrel::vocabulary {

struct GsensorRegister {
  int number;
  const char* name;
  const char* type;  // "R" or "R/W"
  const char* description;
  const char* otherName;  // the register selector's spelling, where it differs
};

constexpr int kGsensorRegisterCount = 30;
extern const GsensorRegister kGsensorRegisters[kGsensorRegisterCount];

// Register 29 and every register after it are read in one transaction.
constexpr int kFirstGsensorBlockRegister = 29;
constexpr int kLastGsensorRegister = 57;

}  // namespace kavrel::vocabulary
