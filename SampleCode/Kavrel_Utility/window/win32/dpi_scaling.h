// SPDX-License-Identifier: MIT
// A window moved to a monitor of another scale: its controls at every level
// take places, sizes and a font in proportion to the new DPI.
#pragma once

#include <windows.h>

namespace kavrel::ui::win32 {

// A font like font at the DPI to instead of from; the caller deletes it.
HFONT ScaledFont(HFONT font, UINT from, UINT to);

// Moves and sizes the child windows of window, at every level, from DPI from
// to DPI to, gives them font and widens the columns of report lists alike.
void ScaleChildren(HWND window, UINT from, UINT to, HFONT font);

// Where the system's dialog manager would rescale dialog by itself, leaves
// that to the dialog's own handler of WM_DPICHANGED.
void KeepDialogScaling(HWND dialog);

}  // namespace kavrel::ui::win32
