// SPDX-License-Identifier: MIT
// The shared page tests' window system under Wine: the pages' child dialogs
// in a hidden main window, and the simulator on COM6 that
// run_with_simulator.sh started for the whole program, reset for each test.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include "access_keys.h"
#include "controller_line.h"
#include "main_window.h"
#include "page_backend.h"
#include "page_window.h"
#include "simulator_control.h"
#include "text.h"

namespace kavrel::test {

using ui::win32::MainWindow;
using ui::win32::PageWindow;

// One main window supplies both the thread and the page surfaces, so references to either are
// valid only as long as the WindowSystem.
struct WindowSystem::Parts {
  MainWindow window{GetModuleHandleW(nullptr), {}};
};

WindowSystem::WindowSystem() : parts_(std::make_unique<Parts>()) {}
WindowSystem::~WindowSystem() = default;
ui::UiThread& WindowSystem::Thread() { return parts_->window.Thread(); }
ui::PageSurfaces& WindowSystem::Surfaces() { return parts_->window; }

void ProcessEvents(int waitMs) {
  // Returns as soon as a message arrives, so waitMs is the longest wait and not a fixed one. A
  // caller that needs a later event has to call again.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(waitMs), QS_ALLINPUT);
  MSG message;
  // PeekMessageW does not wait, so the loop ends once the queue is empty, including messages
  // posted by the handlers it ran.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

namespace {

// A missing control fails the test without stopping it, so callers go on with a null handle. The
// cast is unchecked and relies on the page's surface being a PageWindow.
HWND ControlOf(const ui::Page& page, int id) {
  const HWND control = static_cast<const PageWindow&>(page.Surface()).Control(id);
  EXPECT_NE(control, nullptr) << "no control " << id;
  return control;
}

// What the control tells its page when the person uses it.
void Notify(HWND control, WORD code) {
  // Builds the message a control sends its parent: id in the low word, code in the high word,
  // handle in lParam. SendMessageW returns only after the page has handled it, so tests can check
  // the effect straight away.
  SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
               reinterpret_cast<LPARAM>(control));
}

// The texts of a drop-down list's items or a list box's entries, through
// the messages of the control's class.
struct ItemMessages {
  UINT count;
  UINT length;
  UINT text;
};
constexpr ItemMessages kSelectorItems{CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT};
constexpr ItemMessages kListEntries{LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT};

// The combo box and list box messages take the same parameters and differ only in number, so one
// loop serves both.
std::vector<std::string> ItemTexts(HWND control, const ItemMessages& messages) {
  std::vector<std::string> texts;
  const LRESULT count = SendMessageW(control, messages.count, 0, 0);
  for (WPARAM index = 0; index < static_cast<WPARAM>(count); ++index) {
    // The length leaves out the terminating null that the text message also writes, so a text of 5
    // characters needs room for 6.
    std::wstring text(static_cast<size_t>(SendMessageW(control, messages.length, index, 0)) + 1, L'\0');
    const LRESULT length = SendMessageW(control, messages.text, index, reinterpret_cast<LPARAM>(text.data()));
    // Cuts the terminator off again. A negative length is the control's error answer and becomes
    // an empty text.
    text.resize(length < 0 ? 0 : static_cast<size_t>(length));
    texts.push_back(ui::win32::Utf8(text));
  }
  return texts;
}

}  // namespace

void Choose(const ui::Page& page, int selector, int index) {
  const HWND control = ControlOf(page, selector);
  // CB_SETCURSEL does not notify the parent, so the notification is sent by hand, and only
  // afterwards, so that a page reading the selection in its handler finds the new one.
  SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  Notify(control, CBN_SELCHANGE);
}

std::vector<std::string> Items(const ui::Page& page, int selector) {
  return ItemTexts(ControlOf(page, selector), kSelectorItems);
}

void Click(const ui::Page& page, int button) {
  const HWND control = ControlOf(page, button);
  // The message goes straight to the page, past the control's own refusal of clicks while
  // disabled, so that state has to be checked here.
  if (IsWindowEnabled(control)) Notify(control, BN_CLICKED);
}

bool Enabled(const ui::Page& page, int id) { return IsWindowEnabled(ControlOf(page, id)) != FALSE; }

// The page itself may be hidden: the control's own style says.
bool Shown(const ui::Page& page, int id) { return (GetWindowLongW(ControlOf(page, id), GWL_STYLE) & WS_VISIBLE) != 0; }

std::vector<std::string> Entries(const ui::Page& page, int list) { return ItemTexts(ControlOf(page, list), kListEntries); }

std::vector<std::vector<std::string>> Rows(const ui::Page& page, int list) {
  const HWND view = ControlOf(page, list);
  // The list's header knows the number of columns, which is the same for each row and so is asked
  // once.
  const int columns = static_cast<int>(SendMessageW(ListView_GetHeader(view), HDM_GETITEMCOUNT, 0, 0));
  std::vector<std::vector<std::string>> rows;
  const int count = static_cast<int>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < count; ++row) {
    std::vector<std::string>& texts = rows.emplace_back();
    for (int column = 0; column < columns; ++column) {
      // Holds up to 255 characters and the null; a longer cell is cut. Zeroed, so a cell for which
      // nothing is written reads as empty.
      wchar_t text[256] = {};
      LVITEMW item{};
      // Subitem 0 is the item's own text, so the first column needs no separate case.
      item.iSubItem = column;
      item.pszText = text;
      item.cchTextMax = 256;
      SendMessageW(view, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
      texts.push_back(ui::win32::Utf8(text));
    }
  }
  return rows;
}

namespace {

bool OfClass(HWND control, const wchar_t* kind) {
  // Room for 15 characters and the null, enough for the short class names compared here. The
  // comparison ignores case, as window class names do.
  wchar_t name[16] = {};
  GetClassNameW(control, name, 16);
  return lstrcmpiW(name, kind) == 0;
}

}  // namespace

bool ReadOnly(const ui::Page& page, int id) {
  const HWND control = ControlOf(page, id);
  // The class is checked first because low style bits mean different things in different classes:
  // the bit of ES_READONLY is BS_BOTTOM on a button.
  return OfClass(control, WC_EDITW) && (GetWindowLongW(control, GWL_STYLE) & ES_READONLY) != 0;
}

std::vector<std::string> Labels(const ui::Page& page) {
  const HWND window = static_cast<const PageWindow&>(page.Surface()).Handle();
  std::vector<std::string> texts;
  // Visits only the page's direct children, in Z order, and includes hidden labels.
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!OfClass(child, WC_STATICW)) continue;
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
    texts.push_back(ui::win32::Unmarked(ui::win32::Utf8(text)));
  }
  return texts;
}

// An empty list gives -1 without being asked for its caret, matching what the Qt side returns when
// there is no current row.
int CaretEntry(const ui::Page& page, int list) {
  const HWND control = ControlOf(page, list);
  return SendMessageW(control, LB_GETCOUNT, 0, 0) > 0 ? static_cast<int>(SendMessageW(control, LB_GETCARETINDEX, 0, 0))
                                                      : -1;
}

// A page is seen only in a shown main window.
void ShowPage(const ui::Page& page, bool shown) {
  const HWND window = static_cast<const PageWindow&>(page.Surface()).Handle();
  // Neither call activates a window, so the focus stays where it was. Hiding a page leaves the
  // main window shown.
  if (shown) ShowWindow(GetAncestor(window, GA_ROOT), SW_SHOWNOACTIVATE);
  ShowWindow(window, shown ? SW_SHOWNA : SW_HIDE);
}

struct PaintWatch::Parts {
  HWND control;
  std::function<void()> painted;

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self) {
    // Called before the control paints. The message must still be passed on, because an update
    // region left unpainted would make Windows send WM_PAINT again and again.
    if (message == WM_PAINT) reinterpret_cast<Parts*>(self)->painted();
    return DefSubclassProc(window, message, wParam, lParam);
  }
};

PaintWatch::PaintWatch(const ui::Page& page, int id, std::function<void()> painted)
    : parts_(std::make_unique<Parts>(Parts{ControlOf(page, id), std::move(painted)})) {
  // The procedure gets the address of Parts, which is on the heap and stays put. Windows knows the
  // subclass by procedure and id together, so removal must name the same pair.
  SetWindowSubclass(parts_->control, Parts::Procedure, 1, reinterpret_cast<DWORD_PTR>(parts_.get()));
}

// The body runs before parts_ is freed, so no later message can reach the procedure with a dead
// pointer.
PaintWatch::~PaintWatch() { RemoveWindowSubclass(parts_->control, Parts::Procedure, 1); }

struct ControllerLine::FarEnd {
  // Points to the program-wide instance and does not own it; null when the simulator could not be
  // reached.
  SimulatorControl* simulator = nullptr;
};

ControllerLine::ControllerLine() : far_(std::make_unique<FarEnd>()) {
  std::string error;
  far_->simulator = SimulatorControl::Instance(&error);
  // The failure is recorded and the object stays usable: each later Command then answers "error:
  // no simulator" and fails the test again.
  if (!far_->simulator) {
    ADD_FAILURE() << "simulator: " << error;
    return;
  }
  // Clears what earlier tests left in the simulator, which runs for the whole program.
  Command("reset");
}

ControllerLine::~ControllerLine() = default;

std::string ControllerLine::Command(const std::string& line) {
  const std::string reply = far_->simulator ? far_->simulator->Command(line) : "error: no simulator";
  // Searching from position 0 matches only a reply that begins with "error"; the word further on
  // is no failure. The reply is returned either way.
  EXPECT_EQ(reply.rfind("error", 0), std::string::npos) << line << ": " << reply;
  return reply;
}

}  // namespace kavrel::test
