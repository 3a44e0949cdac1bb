// SPDX-License-Identifier: MIT
// Builds a declared layout as Win32 controls inside a page, a child dialog
// whose font sets the dialog units: groups in columns side by side, the
// groups of a column one below the other, each group's cells on a grid.
#pragma once

#include <windows.h>

#include <map>

#include "layout.h"

namespace kavrel::ui::win32 {

class Win32Controls {
 public:
  void Add(int id, HWND control) { controls_[id] = control; }
  // nullptr for a number the page does not have.
  HWND Find(int id) const;

 private:
  std::map<int, HWND> controls_;
};

// Creates the controls of layout in page, in layout order (the Tab order),
// with page's font, and registers the numbered ones under their numbers.
// Buttons and the labels of fields and selectors get access keys, letters
// that no other of them and no control of page's parent window use.
void BuildLayout(HWND page, const Layout& layout, Win32Controls& controls);

}  // namespace kavrel::ui::win32
