// SPDX-License-Identifier: MIT
// Access keys of a window's controls: the letter after "&" in a button's or a
// label's text, which Alt and that letter press or, for a label, which moves
// the focus to the control after it. Each letter serves one control of a page.
#pragma once

#include <windows.h>

#include <set>
#include <string>

namespace kavrel::ui::win32 {

class AccessKeys {
 public:
  // The letters the child controls of window already use.
  void TakeFrom(HWND window);
  // text with its literal "&" doubled and "&" before its first letter that no
  // control uses yet, which it then takes; without a free letter no "&" marks
  // one.
  std::string Marked(const std::string& text);

 private:
  std::set<char> taken_;
};

// text as shown: its "&" marks removed, its doubled "&" single.
std::string Unmarked(const std::string& text);

// The letter after a single "&" in text, lower case; 0 when there is none.
char AccessKeyOf(const std::wstring& text);

}  // namespace kavrel::ui::win32
