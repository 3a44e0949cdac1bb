#include "platform/module.h"

namespace kavrel::platform {

void KeepLoaded() {}

}  // namespace kavrel::platform
