// SPDX-License-Identifier: MIT
#include <windows.h>

#include "platform/module.h"

namespace kavrel::platform {

// Pinned: FreeLibrary no longer unloads the DLL.
void KeepLoaded() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCSTR>(&KeepLoaded), &module);
}

}  // namespace kavrel::platform
