// SPDX-License-Identifier: MIT
// The library's own module.
#pragma once

namespace kavrel::platform {

// Keeps the library mapped for the rest of the process, whatever the host
// unloads: the library's threads (a callback worker still in the host's
// callback) must never return into unmapped code. Linux: the shared object is
// linked with -z nodelete and there is nothing left to do here.
void KeepLoaded();

}  // namespace kavrel::platform
