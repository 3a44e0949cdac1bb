// SPDX-License-Identifier: MIT
// The value texts, units, result names, register facts and port diagnosis
// that kavrelctl shares with the utility and the service, visible by their
// plain names inside kavrelctl.
#pragma once

#include "event_bits.h"
#include "gsensor_register_map.h"
#include "port_problem.h"
#include "result_texts.h"
#include "value_formats.h"
#include "value_input.h"
#include "value_units.h"

namespace kavrelctl {
using namespace kavrel::vocabulary;
}  // namespace kavrelctl
