// SPDX-License-Identifier: MIT
#include "page_window.h"

#include <commctrl.h>

#include <algorithm>

#include "access_keys.h"
#include "text.h"

namespace kavrel::ui::win32 {

namespace {

// Backs a page with a child dialog. Build creates the controls, and later calls look them up by
// their layout number and drive them with window messages, so it must run before them; a number
// the page lacks changes nothing and reads as empty, 0 or, for a selected index, -1. In the other
// direction, Procedure passes messages to the object, which runs the click or choice handler
// registered for the number and colours the warning cells. New texts and selector items can also
// widen the whole grid.
constexpr COLORREF kWarningColour = RGB(255, 0, 0);
constexpr int kStandardDpi = 96;
// A header's text keeps three edge widths from either side of its item.
constexpr int kHeadingMargins = 3;

std::string WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return Utf8(text);
}

bool OfClass(HWND control, const wchar_t* kind) {
  // Room for 15 characters and the terminator, enough for the Button, Static and ComboBox classes
  // asked about; a longer name is cut and does not match them.
  wchar_t name[16] = {};
  GetClassNameW(control, name, 16);
  return lstrcmpiW(name, kind) == 0;
}

// Whether the control shows "&" as the mark of an access key.
bool ShowsAccessKey(HWND control) {
  if (OfClass(control, WC_BUTTONW)) return true;
  return OfClass(control, WC_STATICW) && (GetWindowLongW(control, GWL_STYLE) & SS_NOPREFIX) == 0;
}

}  // namespace

PageWindow::PageWindow(HWND window) : window_(window) {
  // Until this line the dialog has no object, and Procedure answers its messages alone.
  SetWindowLongPtrW(window_, DWLP_USER, reinterpret_cast<LONG_PTR>(this));
}

PageWindow::~PageWindow() {
  // Cleared first, so that messages sent during DestroyWindow no longer reach an object being
  // destroyed. The main window may have taken its child dialogs with it already, hence the
  // IsWindow check.
  SetWindowLongPtrW(window_, DWLP_USER, 0);
  if (IsWindow(window_)) DestroyWindow(window_);
}

void PageWindow::Build(const Layout& layout) {
  // The copy lets Fit arrange the same layout again long after the caller's is gone.
  layout_ = layout;
  builtDpi_ = GetDpiForWindow(window_);
  BuildLayout(window_, layout, controls_);
  for (const Group& group : layout) {
    for (const auto& row : group.rows) {
      for (const Cell& cell : row) {
        // Controls are found by number, so a warning cell with number 0 keeps its usual colours.
        if (cell.warning && cell.id != 0) warnings_.insert(Control(cell.id));
      }
    }
  }
}

LRESULT PageWindow::Send(int id, UINT message, WPARAM wParam, LPARAM lParam) const {
  HWND control = Control(id);
  return control ? SendMessageW(control, message, wParam, lParam) : 0;
}

void PageWindow::SetText(int id, const std::string& text) {
  if (HWND control = Control(id)) SetWindowTextW(control, Wide(text).c_str());
  Fit(id);
}

// The grid is measured in the dialog units of the page's first font, so a
// page rescaled since keeps its places.
void PageWindow::Fit(int id) {
  HWND control = Control(id);
  if (!control || GetDpiForWindow(window_) != builtDpi_) return;
  // NeedsWidening notes the width in leastWidths_ while it tests, so a new arrangement also
  // respects what other controls needed earlier.
  if (NeedsWidening(window_, control, id, leastWidths_)) ArrangeLayout(window_, layout_, controls_, leastWidths_);
}

// A caption as the person reads it, without its access key's mark.
std::string PageWindow::Text(int id) const {
  HWND control = Control(id);
  if (!control) return std::string();
  return ShowsAccessKey(control) ? Unmarked(WindowText(control)) : WindowText(control);
}

void PageWindow::FillSelector(int id, const std::vector<std::string>& items, int selected) {
  if (!Control(id)) return;
  Send(id, CB_RESETCONTENT);
  // CB_INSERTSTRING puts each item at the given position even in a sorted list, so indexes in the
  // selector match those in items.
  for (size_t position = 0; position < items.size(); ++position)
    Send(id, CB_INSERTSTRING, position, reinterpret_cast<LPARAM>(Wide(items[position]).c_str()));
  // Selecting by message sends no CBN_SELCHANGE, so filling a selector does not run its OnChoose
  // handler. An index of -1 leaves nothing selected.
  Send(id, CB_SETCURSEL, static_cast<WPARAM>(selected));
  Fit(id);
}

// Another class of control would read a selector's message as one of its own.
HWND PageWindow::Selector(int id) const {
  HWND control = Control(id);
  return control && OfClass(control, WC_COMBOBOXW) ? control : nullptr;
}

int PageWindow::SelectedIndex(int id) const {
  HWND selector = Selector(id);
  return selector ? static_cast<int>(SendMessageW(selector, CB_GETCURSEL, 0, 0)) : -1;
}

int PageWindow::ItemCount(int id) const {
  HWND selector = Selector(id);
  return selector ? static_cast<int>(SendMessageW(selector, CB_GETCOUNT, 0, 0)) : 0;
}

void PageWindow::SelectItem(int id, int index) {
  if (HWND selector = Selector(id)) SendMessageW(selector, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void PageWindow::ShowControl(int id, bool shown) {
  if (HWND control = Control(id)) ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
}

void PageWindow::EnableControl(int id, bool enabled) {
  if (HWND control = Control(id)) EnableWindow(control, enabled);
}

void PageWindow::MarkStale(int id, bool stale) { EnableControl(id, !stale); }

bool PageWindow::IsVisible() const { return IsWindowVisible(window_) != FALSE; }

void PageWindow::OnClick(int id, std::function<void()> clicked) { clicks_[id] = std::move(clicked); }

void PageWindow::OnChoose(int id, std::function<void()> chosen) { choices_[id] = std::move(chosen); }

int PageWindow::EntryCount(int id) const { return Control(id) ? static_cast<int>(Send(id, LB_GETCOUNT)) : 0; }

void PageWindow::DeleteEntry(int id, int position) { Send(id, LB_DELETESTRING, static_cast<WPARAM>(position)); }

void PageWindow::InsertEntry(int id, int position, const std::string& text) {
  Send(id, LB_INSERTSTRING, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(Wide(text).c_str()));
}

// With FALSE the list scrolls until the entry is whole in view.
void PageWindow::ShowEntry(int id, int position) { Send(id, LB_SETCARETINDEX, static_cast<WPARAM>(position), FALSE); }

void PageWindow::SetColumns(int id, const std::vector<ListColumn>& columns) {
  HWND view = Control(id);
  if (!view) return;
  const UINT dpi = GetDpiForWindow(view);
  for (size_t index = 0; index < columns.size(); ++index) {
    std::wstring heading = Wide(columns[index].heading);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.fmt = LVCFMT_LEFT;
    column.pszText = heading.data();
    // Never narrower than the heading with the margins the header draws beside it.
    const int headingWidth = static_cast<int>(SendMessageW(view, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(column.pszText))) +
                             2 * kHeadingMargins * GetSystemMetrics(SM_CXEDGE);
    // Widths are given for 96 DPI: 100 becomes 100 * 144 / 96 = 150 pixels at 144 DPI. A heading
    // that needs 170 pixels with its margins wins over that. A DPI of 0, which means failure,
    // counts as 96.
    column.cx = std::max(MulDiv(columns[index].width, static_cast<int>(dpi ? dpi : kStandardDpi), kStandardDpi),
                         headingWidth);
    SendMessageW(view, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column));
  }
}

void PageWindow::ClearRows(int id) { Send(id, LVM_DELETEALLITEMS); }

void PageWindow::AddRow(int id, const std::vector<std::string>& texts) {
  HWND view = Control(id);
  if (!view || texts.empty()) return;
  // The present count is the index just past the last row, so the new row is appended.
  const int row = static_cast<int>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0));
  for (size_t column = 0; column < texts.size(); ++column) {
    std::wstring text = Wide(texts[column]);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = static_cast<int>(column);
    item.pszText = text.data();
    // Column 0 has to come first: it inserts the row, and the other texts can only be set on a row
    // that exists.
    SendMessageW(view, column == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
  }
}

// Without RDW_INVALIDATE this paints only what is already marked for repainting, but does so
// before returning.
void PageWindow::Repaint() { RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); }

INT_PTR CALLBACK PageWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<PageWindow*>(GetWindowLongPtrW(window, DWLP_USER));
  if (message == WM_INITDIALOG) return TRUE;
  return self ? self->Handle(message, wParam, lParam) : FALSE;
}

// A handler may run a modal loop, so it runs from a copy.
INT_PTR PageWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    const int id = LOWORD(wParam);
    const std::map<int, std::function<void()>>& handlers = HIWORD(wParam) == BN_CLICKED ? clicks_ : choices_;
    if (HIWORD(wParam) != BN_CLICKED && HIWORD(wParam) != CBN_SELCHANGE) return FALSE;
    auto found = handlers.find(id);
    if (found == handlers.end()) return FALSE;
    // A handler that registers a new one for its own number would otherwise destroy the function
    // still running.
    const std::function<void()> handler = found->second;
    handler();
    return TRUE;
  }
  // Read-only fields ask as static controls do.
  if ((message == WM_CTLCOLORSTATIC || message == WM_CTLCOLOREDIT) &&
      warnings_.count(reinterpret_cast<HWND>(lParam)) != 0) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    SetTextColor(dc, kWarningColour);
    SetBkColor(dc, GetSysColor(COLOR_3DFACE));
    // Windows fills the control's background with the returned brush, which matches the colour set
    // behind the text. It is a system brush and must not be deleted.
    return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_3DFACE));
  }
  return FALSE;
}

}  // namespace kavrel::ui::win32
