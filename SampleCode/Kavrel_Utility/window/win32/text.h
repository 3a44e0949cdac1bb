// SPDX-License-Identifier: MIT
// The window layer speaks UTF-8; the Win32 API speaks UTF-16.
#pragma once

#include <string>

namespace kavrel::ui::win32 {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

}  // namespace kavrel::ui::win32
