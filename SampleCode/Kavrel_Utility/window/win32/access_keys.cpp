// SPDX-License-Identifier: MIT
#include "access_keys.h"

#include <cctype>

namespace kavrel::ui::win32 {

namespace {

// Picks access keys for control texts and reads them back. TakeFrom collects the keys a window's
// children have, and Marked then avoids them and adds its own to the same set, so TakeFrom goes
// first. Letters are compared in lower case.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::wstring WindowText(HWND window) {
  // One more than the length, for the null that GetWindowTextW writes.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace

std::string Unmarked(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

char AccessKeyOf(const std::wstring& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != L'&') continue;
    // A doubled "&" is skipped as a pair: "A&&B&c" gives 'c'.
    if (text[i + 1] != L'&') return text[i + 1] < 0x80 ? Lower(static_cast<char>(text[i + 1])) : 0;
    ++i;
  }
  return 0;
}

void AccessKeys::TakeFrom(HWND window) {
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (const char key = AccessKeyOf(WindowText(child))) taken_.insert(key);
  }
}

std::string AccessKeys::Marked(const std::string& text) {
  std::string marked;
  bool keyed = false;
  for (char c : text) {
    if (c == '&') marked += '&';
    // insert fails for a letter in use: with 's' taken, "Save" becomes "S&ave".
    if (!keyed && IsLetter(c) && taken_.insert(Lower(c)).second) {
      marked += '&';
      keyed = true;
    }
    marked += c;
  }
  return marked;
}

}  // namespace kavrel::ui::win32
