// SPDX-License-Identifier: MIT
// What the page tests shared by the two window backends need from one: its
// user-interface thread and page windows, events let in while a test waits,
// and the controls used as a person uses them. tests/utility defines these
// for Qt, tests/windows for Win32.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "page.h"
#include "page_surface.h"
#include "services.h"

namespace kavrel::test {

// The window system the pages are shown with, for the life of a test.
class WindowSystem {
 public:
  WindowSystem();
  ~WindowSystem();
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;

  ui::UiThread& Thread();
  ui::PageSurfaces& Surfaces();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Handles what has come for the user-interface thread, waiting up to waitMs
// for more.
void ProcessEvents(int waitMs);
// Lets events in until condition holds or the time is up; whether it holds.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

// As the person chooses: the selector shows the item and the page hears of it.
void Choose(const ui::Page& page, int selector, int index);
std::vector<std::string> Items(const ui::Page& page, int selector);
// As the person clicks: a disabled button does nothing.
void Click(const ui::Page& page, int button);
bool Enabled(const ui::Page& page, int id);
// Whether the control is shown on its page (whether or not the page is).
bool Shown(const ui::Page& page, int id);
// A list box's entries, top to bottom, and the position of its caret entry
// (-1 when it has none).
std::vector<std::string> Entries(const ui::Page& page, int list);
int CaretEntry(const ui::Page& page, int list);
// A report list's rows, top to bottom.
std::vector<std::vector<std::string>> Rows(const ui::Page& page, int list);
// Whether the control is a field whose text the person cannot change.
bool ReadOnly(const ui::Page& page, int id);
// The texts of the page's labels, numbered or not, in no set order.
std::vector<std::string> Labels(const ui::Page& page);
// Shows or hides the page's window, as its tab's selection does.
void ShowPage(const ui::Page& page, bool shown);

// Calls painted each time the control paints what it shows on screen, for
// the life of the watch.
class PaintWatch {
 public:
  PaintWatch(const ui::Page& page, int id, std::function<void()> painted);
  ~PaintWatch();
  PaintWatch(const PaintWatch&) = delete;
  PaintWatch& operator=(const PaintWatch&) = delete;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace kavrel::test
