// SPDX-License-Identifier: MIT
#include "platform/module.h"

namespace kavrel::platform {

void KeepLoaded() {}

}  // namespace kavrel::platform
