// The value texts, result names and register facts that kavrelctl shares with
// the utility, visible by their plain names inside kavrelctl.
#pragma once

#include "gsensor_register_map.h"
#include "result_texts.h"
#include "value_formats.h"

namespace kavrelctl {
using namespace kavrel::vocabulary;
}  // namespace kavrelctl
