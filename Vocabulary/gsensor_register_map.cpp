// SPDX-License-Identifier: MIT
#include "gsensor_register_map.h"

namespace kavrel::vocabulary {

// Entries stand in ascending register order with a gap after register 0: register n from 29 on
// sits at index n - 28, so DATAX0 (50) is at index 22 and FIFO_STATUS (57) at 29, the last. The
// number is therefore not an index. The count in the header must change with the rows: a surplus
// row does not compile, while a missing one leaves a zeroed entry whose number is 0 and whose
// texts are null. otherName is null for all but the six data registers, so test it before using it
// as a string.
const GsensorRegister kGsensorRegisters[kGsensorRegisterCount] = {
    {0, "DEVID", "R", "Device ID", nullptr},
    {29, "THRESH_TAP", "R/W", "Tap threshold", nullptr},
    {30, "OFSX", "R/W", "X-axis offset", nullptr},
    {31, "OFSY", "R/W", "Y-axis offset", nullptr},
    {32, "OFSZ", "R/W", "Z-axis offset", nullptr},
    {33, "DUR", "R/W", "Tap duration", nullptr},
    {34, "Latent", "R/W", "Tap latency", nullptr},
    {35, "Window", "R/W", "Tap window", nullptr},
    {36, "THRESH_ACT", "R/W", "Activity threshold", nullptr},
    {37, "THRESH_INACT", "R/W", "Inactivity threshold", nullptr},
    {38, "TIME_INACT", "R/W", "Inactivity time", nullptr},
    {39, "ACT_INACT_CTL", "R/W", "Axis enable control for activity and inactivity detection", nullptr},
    {40, "THRESH_FF", "R/W", "Free-fall threshold", nullptr},
    {41, "TIME_FF", "R/W", "Free-fall time", nullptr},
    {42, "TAP_AXES", "R/W", "Axis control for single tap/double tap", nullptr},
    {43, "ACT_TAP_STATUS", "R", "Source of single tap/double tap", nullptr},
    {44, "BW_RATE", "R/W", "Data rate and power mode control", nullptr},
    {45, "POWER_CTL", "R/W", "Power-saving features control", nullptr},
    {46, "INT_ENABLE", "R/W", "Interrupt enable control", nullptr},
    {47, "INT_MAP", "R/W", "Interrupt mapping control", nullptr},
    {48, "INT_SOURCE", "R", "Source of interrupts", nullptr},
    {49, "DATA_FORMAT", "R/W", "Data format control", nullptr},
    {50, "DATAX0", "R", "X-Axis Data 0", "DATA_X0"},
    {51, "DATAX1", "R", "X-Axis Data 1", "DATA_X1"},
    {52, "DATAY0", "R", "Y-Axis Data 0", "DATA_Y0"},
    {53, "DATAY1", "R", "Y-Axis Data 1", "DATA_Y1"},
    {54, "DATAZ0", "R", "Z-Axis Data 0", "DATA_Z0"},
    {55, "DATAZ1", "R", "Z-Axis Data 1", "DATA_Z1"},
    {56, "FIFO_CTL", "R/W", "FIFO control", nullptr},
    {57, "FIFO_STATUS", "R", "FIFO status", nullptr},
};

}  // namespace kavrel::vocabulary
