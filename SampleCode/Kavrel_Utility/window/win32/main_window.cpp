// SPDX-License-Identifier: MIT
#include "main_window.h"

#include <commctrl.h>

#include "dpi_scaling.h"
#include "page_window.h"
#include "resource.h"
#include "text.h"

namespace kavrel::ui::win32 {

namespace {

// Runs the main dialog: messages reach the object through the pointer kept in DWLP_USER and go to
// handlers, which pass tab changes, buttons and F5 to the attached logic. Without logic, a tab
// change simply shows the page whose index equals the tab's. The constructor makes the dialog and
// its tabs first, because each page is later placed in the tab control's display area. Run then
// offers every message to the window's own keys, to the dialog keys and last to normal dispatch,
// until the window is destroyed.
INT_PTR CALLBACK AboutProcedure(HWND window, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(window, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

bool KeyDown(int key) { return GetKeyState(key) < 0; }

}  // namespace

MainWindow::MainWindow(HINSTANCE instance, const std::vector<std::string>& captions) : instance_(instance) {
  // The object's address comes back as lParam of WM_INITDIALOG, where Procedure stores it.
  // Messages sent before that find no object and get FALSE.
  window_ = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_MAIN_WINDOW), nullptr, Procedure,
                               reinterpret_cast<LPARAM>(this));
  tabs_ = GetDlgItem(window_, IDC_TAB_CONTROL);
  dpi_ = GetDpiForWindow(window_);
  KeepDialogScaling(window_);
  thread_ = std::make_unique<WindowThread>(window_);
  AddAboutEntry();
  SetIcons();
  for (size_t index = 0; index < captions.size(); ++index) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    // The item takes a pointer to writable text, so a local copy holds the caption until the
    // message returns.
    std::wstring caption = Wide(captions[index]);
    item.pszText = caption.data();
    SendMessageW(tabs_, TCM_INSERTITEMW, index, reinterpret_cast<LPARAM>(&item));
  }
  SelectTab(0);
}

MainWindow::~MainWindow() {
  // Run ends when the window is gone, so the handle is usually dead here already. The font is
  // deleted last, after the controls that draw with it.
  if (IsWindow(window_)) DestroyWindow(window_);
  if (scaledFont_) DeleteObject(scaledFont_);
}

void MainWindow::AddAboutEntry() {
  HMENU menu = GetSystemMenu(window_, FALSE);
  wchar_t text[64] = {};
  // Without a menu or a caption nothing is added, not even the separator.
  if (!menu || LoadStringW(instance_, IDS_ABOUTBOX, text, 64) == 0) return;
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, text);
}

void MainWindow::SetIcons() {
  for (WPARAM kind : {ICON_BIG, ICON_SMALL}) {
    const int size = GetSystemMetrics(kind == ICON_BIG ? SM_CXICON : SM_CXSMICON);
    // A shared icon belongs to the system, so nothing here destroys it.
    HANDLE icon = LoadImageW(instance_, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, size, size, LR_SHARED);
    SendMessageW(window_, WM_SETICON, kind, reinterpret_cast<LPARAM>(icon));
  }
}

RECT MainWindow::PageRectangle() const {
  RECT area{};
  GetClientRect(tabs_, &area);
  // FALSE turns the control's whole area into the part below its tabs. The two corners are then
  // mapped to the main window's coordinates, since pages are its children and not the tab
  // control's.
  TabCtrl_AdjustRect(tabs_, FALSE, &area);
  MapWindowPoints(tabs_, window_, reinterpret_cast<POINT*>(&area), 2);
  return area;
}

// Pages follow the tab control and one another in the Tab order, before the
// status line.
std::unique_ptr<PageSurface> MainWindow::Create() {
  HWND page = CreateDialogParamW(instance_, MAKEINTRESOURCEW(IDD_PAGE), window_, PageWindow::Procedure, 0);
  KeepDialogScaling(page);
  const RECT area = PageRectangle();
  SetWindowPos(page, pages_.empty() ? tabs_ : pages_.back(), area.left, area.top, area.right - area.left,
               area.bottom - area.top, SWP_NOACTIVATE);
  pages_.push_back(page);
  return std::make_unique<win32::PageWindow>(page);
}

int MainWindow::SelectedTab() const { return static_cast<int>(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0)); }

void MainWindow::SelectTab(int index) { SendMessageW(tabs_, TCM_SETCURSEL, static_cast<WPARAM>(index), 0); }

void MainWindow::SelectPage(int index) {
  SelectTab(index);
  // TCM_SETCURSEL sends no TCN_SELCHANGE, so the change has to be reported by hand.
  OnTabChanged();
}

void MainWindow::ShowPage(int index, bool shown) {
  if (index >= 0 && index < PageCount()) ShowWindow(PageWindow(index), shown ? SW_SHOW : SW_HIDE);
}

void MainWindow::OnTabChanged() {
  if (logic_) {
    logic_->OnTabChanged();
    return;
  }
  const int selected = SelectedTab();
  for (int i = 0; i < PageCount(); ++i) ShowPage(i, i == selected);
}

// The status line has one line: the reason stays with the trace.
void MainWindow::ShowStatus(const std::string& text, const std::string&) {
  SetDlgItemTextW(window_, IDC_STATUS_LINE, Wide(text).c_str());
}

std::string MainWindow::ShownStatus() const {
  HWND line = GetDlgItem(window_, IDC_STATUS_LINE);
  // The extra character is room for the terminator. GetWindowTextW returns the length without it,
  // so the second resize cuts it off, and an empty line gives an empty string.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(line)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(line, text.data(), static_cast<int>(text.size()))));
  return Utf8(text);
}

bool MainWindow::TranslateKey(MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  if (!IsWindow(window_) || (message.hwnd != window_ && !IsChild(window_, message.hwnd))) return false;
  if (message.wParam == VK_TAB && KeyDown(VK_CONTROL)) {
    const int count = static_cast<int>(SendMessageW(tabs_, TCM_GETITEMCOUNT, 0, 0));
    // Going back is a step of count - 1, which keeps the sum from turning negative: with 4 tabs,
    // Ctrl+Shift+Tab on tab 0 gives (0 + 3) % 4 = 3.
    const int step = KeyDown(VK_SHIFT) ? count - 1 : 1;
    SelectPage((SelectedTab() + step) % count);
    return true;
  }
  if (message.wParam == VK_F5 && logic_) {
    logic_->OnRefresh();
    return true;
  }
  return false;
}

int MainWindow::Run() {
  ShowWindow(window_, SW_SHOW);
  SetFocus(tabs_);
  MSG message;
  // IsWindow is asked before each wait, so the loop ends after the message that destroyed the
  // window instead of blocking for another. WM_QUIT and an error of GetMessageW end it too.
  while (IsWindow(window_) && GetMessageW(&message, nullptr, 0, 0) > 0) {
    // TranslateKey comes first because IsDialogMessageW handles Tab itself.
    if (TranslateKey(message) || IsDialogMessageW(window_, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

void MainWindow::OnCommand(int id) {
  // IDOK is Enter on a control that is not a button: it never closes.
  if (id == IDCANCEL) DestroyWindow(window_);
  if (id == IDC_LOAD_DEFAULT || id == IDC_SAVE) OnButton(id);
}

void MainWindow::OnButton(int id) {
  if (!logic_) return;
  if (id == IDC_LOAD_DEFAULT) logic_->OnLoadDefault();
  if (id == IDC_SAVE) logic_->OnSave();
}

void MainWindow::Rescale(UINT dpi, const RECT& suggested) {
  if (dpi == 0 || dpi == dpi_) return;
  const HFONT current = scaledFont_ ? scaledFont_ : reinterpret_cast<HFONT>(SendMessageW(window_, WM_GETFONT, 0, 0));
  HFONT font = ScaledFont(current, dpi_, dpi);
  ScaleChildren(window_, dpi_, dpi, font);
  // The old font is deleted only after ScaleChildren has had the new one, as controls may draw
  // with it until then. On the first change scaledFont_ is null and the dialog's original font is
  // left alone.
  if (scaledFont_) DeleteObject(scaledFont_);
  scaledFont_ = font;
  dpi_ = dpi;
  SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK MainWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(window, DWLP_USER, lParam);
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, DWLP_USER));
  return self ? self->Handle(message, wParam, lParam) : FALSE;
}

INT_PTR MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return FALSE;
    case WM_COMMAND: OnCommand(LOWORD(wParam)); return TRUE;
    case WM_NOTIFY:
      if (reinterpret_cast<NMHDR*>(lParam)->idFrom == IDC_TAB_CONTROL &&
          reinterpret_cast<NMHDR*>(lParam)->code == TCN_SELCHANGE) {
        OnTabChanged();
        return TRUE;
      }
      return FALSE;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of a WM_SYSCOMMAND wParam itself, so they are masked off
      // before the comparison.
      if ((wParam & 0xFFF0) != IDM_ABOUTBOX) return FALSE;
      DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_ABOUTBOX), window_, AboutProcedure, 0);
      return TRUE;
    case WM_CLOSE: DestroyWindow(window_); return TRUE;
    case WindowThread::kRunPosted: thread_->RunPosted(); return TRUE;
    case WM_POWERBROADCAST: suspender_.OnPowerBroadcast(wParam); return TRUE;
    case WM_DPICHANGED: Rescale(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam)); return TRUE;
    default: return FALSE;
  }
}

}  // namespace kavrel::ui::win32
