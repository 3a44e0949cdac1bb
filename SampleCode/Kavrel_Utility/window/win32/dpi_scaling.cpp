// SPDX-License-Identifier: MIT
#include "dpi_scaling.h"

#include <commctrl.h>

#include <string>

namespace kavrel::ui::win32 {

namespace {

// Carries a window's controls from one DPI to another. ScaleChildren hands one Scale to ScaleChild
// for each descendant, which reads the control's place in its parent, sets the font, then applies
// the scaled place and, for list views, column widths. Sizes are computed from the present ones,
// so a second call with the same DPIs would scale again.
struct Scale {
  UINT from;
  UINT to;
  HFONT font;

  // MulDiv rounds to the nearest pixel: 25 at 96 DPI becomes 31 at 120, from 31.25.
  int Of(LONG length) const { return MulDiv(length, static_cast<int>(to), static_cast<int>(from)); }
};

bool IsClass(HWND window, const wchar_t* name) {
  wchar_t found[64] = {};
  GetClassNameW(window, found, 64);
  return lstrcmpiW(found, name) == 0;
}

// A drop-down list's window is as high as its open list.
RECT PlaceInParent(HWND window) {
  RECT rect{};
  if (!IsClass(window, WC_COMBOBOXW) || !SendMessageW(window, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&rect)))
    GetWindowRect(window, &rect);
  // Screen coordinates become the parent's, which SetWindowPos expects for a child.
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void ScaleColumns(HWND view, const Scale& scale) {
  const HWND header = reinterpret_cast<HWND>(SendMessageW(view, LVM_GETHEADER, 0, 0));
  const int count = header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
  for (int column = 0; column < count; ++column) {
    const auto width = static_cast<LONG>(SendMessageW(view, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
    SendMessageW(view, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(scale.Of(width), 0));
  }
}

BOOL CALLBACK ScaleChild(HWND child, LPARAM context) {
  const Scale& scale = *reinterpret_cast<const Scale*>(context);
  // Read before the font is set, since a control may resize itself for a new font.
  const RECT rect = PlaceInParent(child);
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(scale.font), FALSE);
  SetWindowPos(child, nullptr, scale.Of(rect.left), scale.Of(rect.top), scale.Of(rect.right - rect.left),
               scale.Of(rect.bottom - rect.top), SWP_NOZORDER | SWP_NOACTIVATE);
  if (IsClass(child, WC_LISTVIEWW)) ScaleColumns(child, scale);
  return TRUE;
}

}  // namespace

HFONT ScaledFont(HFONT font, UINT from, UINT to) {
  LOGFONTW description{};
  GetObjectW(font, sizeof description, &description);
  // The sign survives, which matters because a negative height means character height: -12 from 96
  // to 144 DPI gives -18. A width of 0 stays 0 and leaves the choice to the system.
  description.lfHeight = MulDiv(description.lfHeight, static_cast<int>(to), static_cast<int>(from));
  description.lfWidth = MulDiv(description.lfWidth, static_cast<int>(to), static_cast<int>(from));
  return CreateFontIndirectW(&description);
}

// The controls use font without owning it, so the caller must keep it until they have another.
void ScaleChildren(HWND window, UINT from, UINT to, HFONT font) {
  Scale scale{from, to, font};
  // Enumerates grandchildren too; each is placed relative to its own parent, so nothing is scaled
  // twice.
  EnumChildWindows(window, ScaleChild, reinterpret_cast<LPARAM>(&scale));
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Looked up at run time: Windows before 10 and Wine do not have it.
void KeepDialogScaling(HWND dialog) {
  using SetBehavior = BOOL(WINAPI*)(HWND, DIALOG_DPI_CHANGE_BEHAVIORS, DIALOG_DPI_CHANGE_BEHAVIORS);
  static const auto set = reinterpret_cast<SetBehavior>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetDialogDpiChangeBehavior")));
  if (set) set(dialog, DDC_DISABLE_ALL, DDC_DISABLE_ALL);
}

}  // namespace kavrel::ui::win32
