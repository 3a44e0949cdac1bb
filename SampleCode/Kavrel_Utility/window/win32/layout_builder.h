// SPDX-License-Identifier: MIT
// Builds a declared layout as Win32 controls inside a page, a child dialog
// whose font sets the dialog units: groups in columns side by side, the
// groups of a column one below the other, each group's cells on a grid.
#pragma once

#include <windows.h>

#include <map>
#include <vector>

#include "layout.h"

namespace kavrel::ui::win32 {

class Win32Controls {
 public:
  void Add(int id, HWND control) { controls_[id] = control; }
  // nullptr for a number the page does not have.
  HWND Find(int id) const;
  // Every control made, group boxes and labels too, in the order made.
  void Made(HWND control) { made_.push_back(control); }
  const std::vector<HWND>& InOrder() const { return made_; }

 private:
  std::map<int, HWND> controls_;
  std::vector<HWND> made_;
};

// Widths in dialog units that numbered controls need at the least for what
// they show.
using LeastWidths = std::map<int, int>;

// Creates the controls of layout in page, in layout order (the Tab order),
// with page's font, and registers the numbered ones under their numbers.
// Buttons and the labels of fields and selectors get access keys, letters
// that no other of them and no control of page's parent window use.
void BuildLayout(HWND page, const Layout& layout, Win32Controls& controls);

// The width a field needs to show its whole text, or a drop-down list its
// widest item, goes into least under id; true when that is more than the
// control has. Other controls size themselves from their captions.
bool NeedsWidening(HWND page, HWND control, int id, LeastWidths& least);

// Places the controls that BuildLayout made again, those in least no
// narrower than it says.
void ArrangeLayout(HWND page, const Layout& layout, Win32Controls& controls, const LeastWidths& least);

}  // namespace kavrel::ui::win32
