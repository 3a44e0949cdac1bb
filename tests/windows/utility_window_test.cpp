// SPDX-License-Identifier: MIT
// The Win32 backend of the utility's window layer, in process under Wine:
// layouts built as real controls, the main window's pages and keys, timers
// and work handed to the window's thread.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "layout_builder.h"
#include "main_window.h"
#include "page_window.h"
#include "resource.h"
#include "window_thread.h"
#include "window_timers.h"

namespace kavrel::ui::win32 {
namespace {

// Control ids of the fixture's layout, running from 2001 to 2009; the tests find each control by
// its id.
enum : int { kLevel1 = 2001, kLevel2, kChoice1, kChoice2, kSet, kNote, kValue, kList, kRefresh };

// Two columns: a framed group whose button spans both rows, and a frameless
// list that takes the height left below a framed group.
Layout FixtureLayout() {
  // The number after each title is the group's column, 0 or 1. The empty title is what leaves the
  // list without a frame.
  return {
      {"Outputs",
       0,
       {{Label("Output1 :"), Field(kLevel1), Selector(kChoice1), Button(kSet, "Set").Rows(2)},
        {Label("Output2 :"), Field(kLevel2), Selector(kChoice2)},
        {Label(kNote, "Ex : 0xFF or FF").Columns(2), Input(kValue)}}},
      {"Refresh", 1, {{Button(kRefresh, "Refresh all values")}}},
      {"", 1, {{ListBox(kList)}}},
  };
}

RECT ScreenRect(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  return rect;
}

std::wstring ClassName(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// Reads the window's own style bit. IsWindowVisible would also ask whether the parents are
// visible, and so would fail for a selected page while the main window is hidden.
bool StyleVisible(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

// Its size also decides how many pages SevenPages creates, which keeps tabs and pages equal in
// number.
const std::vector<std::string> kSevenTabs(std::begin(kTabCaptions), std::end(kTabCaptions));

// The window's seven pages; the first built from layout.
std::vector<std::unique_ptr<PageSurface>> SevenPages(MainWindow& window, const Layout& first) {
  std::vector<std::unique_ptr<PageSurface>> pages;
  for (size_t i = 0; i < kSevenTabs.size(); ++i) pages.push_back(window.Create());
  pages.front()->Build(first);
  return pages;
}

class UtilityWindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Runs before the first fixture is constructed, because the main window is a member of the
    // fixture and its tab control needs a registered class.
    INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&classes);
  }

  // Looks on the first page only, the one that has a layout. The cast holds as long as MainWindow
  // creates its surfaces as PageWindow.
  HWND Control(int id) const { return static_cast<const PageWindow&>(*pages_.front()).Control(id); }

  // Keep this order: members are initialized as declared, so the window exists when SevenPages
  // uses it, and destroyed in reverse, so the pages go before their window.
  MainWindow window_{GetModuleHandleW(nullptr), kSevenTabs};
  std::vector<std::unique_ptr<PageSurface>> pages_ = SevenPages(window_, FixtureLayout());
};

TEST_F(UtilityWindowTest, CellsBecomeTheControlsOfTheirKind) {
  const struct {
    int id;
    const wchar_t* className;
    LONG style;
  } cases[] = {
      {kLevel1, WC_EDITW, ES_READONLY}, {kChoice1, WC_COMBOBOXW, CBS_DROPDOWNLIST}, {kSet, WC_BUTTONW, WS_TABSTOP},
      {kValue, WC_EDITW, WS_TABSTOP},   {kNote, WC_STATICW, 0},                     {kList, WC_LISTBOXW, LBS_NOTIFY},
  };
  for (const auto& expected : cases) {
    HWND control = Control(expected.id);
    ASSERT_NE(control, nullptr) << expected.id;
    EXPECT_EQ(ClassName(control), expected.className) << expected.id;
    // The expected bits serve as the mask, so further style bits are allowed; the note's 0 demands
    // none.
    EXPECT_EQ(GetWindowLongW(control, GWL_STYLE) & expected.style, expected.style) << expected.id;
    EXPECT_EQ(GetDlgCtrlID(control), expected.id);
  }
  wchar_t caption[32] = {};
  GetWindowTextW(Control(kSet), caption, 32);
  // "Save" in the main window already holds the S, so this button gets its second letter.
  EXPECT_STREQ(caption, L"S&et");
  // Inputs and fields are both edit controls; the missing read-only bit is what tells an input
  // apart.
  EXPECT_EQ(GetWindowLongW(Control(kValue), GWL_STYLE) & ES_READONLY, 0);
}

TEST_F(UtilityWindowTest, CellsStandInRowsAndColumnsWithoutOverlapping) {
  const RECT label = ScreenRect(Control(kNote));
  const RECT level1 = ScreenRect(Control(kLevel1));
  const RECT level2 = ScreenRect(Control(kLevel2));
  const RECT choice1 = ScreenRect(Control(kChoice1));
  const RECT set = ScreenRect(Control(kSet));
  const RECT value = ScreenRect(Control(kValue));
  EXPECT_EQ(level1.left, level2.left);
  // A rectangle's bottom lies one past its last pixel row, so rows that just touch pass: with
  // level1.bottom at 50, a top of 50 is enough.
  EXPECT_GT(level2.top, level1.bottom - 1);
  EXPECT_GE(choice1.left, level1.right);
  EXPECT_GE(set.left, choice1.right);
  // The button spans the two output rows.
  EXPECT_LE(set.top, level1.top);
  EXPECT_GE(set.bottom, level2.bottom);
  // The note spans the label and field columns; the input takes the selectors' column.
  EXPECT_GE(label.right, level1.left);
  EXPECT_LE(label.right, value.left);
  EXPECT_EQ(value.left, choice1.left);

  const int ids[] = {kLevel1, kLevel2, kChoice1, kChoice2, kSet, kNote, kValue, kList, kRefresh};
  for (int a : ids) {
    for (int b : ids) {
      RECT overlap{};
      RECT first = ScreenRect(Control(a));
      RECT second = ScreenRect(Control(b));
      // A drop-down list's window includes its closed list; its field is what shows.
      if (a == kChoice1 || a == kChoice2) first.bottom = first.top + 12;
      if (b == kChoice1 || b == kChoice2) second.bottom = second.top + 12;
      if (a != b) {
        // Rectangles that only share an edge have an empty intersection, for which IntersectRect
        // returns FALSE, so neighbours may touch.
        EXPECT_FALSE(IntersectRect(&overlap, &first, &second)) << a << " and " << b;
      }
    }
  }
}

TEST_F(UtilityWindowTest, EveryControlFitsInsideItsPageAndTheListTakesTheRest) {
  const RECT page = ScreenRect(window_.PageWindow(0));
  // The two selectors are left out, since their window rectangles include the closed lists and say
  // little about what shows.
  for (int id : {kLevel1, kLevel2, kSet, kNote, kValue, kList, kRefresh}) {
    const RECT control = ScreenRect(Control(id));
    EXPECT_GE(control.left, page.left) << id;
    EXPECT_GE(control.top, page.top) << id;
    EXPECT_LE(control.right, page.right) << id;
    EXPECT_LE(control.bottom, page.bottom) << id;
  }
  const RECT list = ScreenRect(Control(kList));
  const RECT refresh = ScreenRect(Control(kRefresh));
  EXPECT_GT(list.top, refresh.bottom);
  // The list has to end in the lowest eighth of the page: on a page 800 pixels high, less than 100
  // pixels above its bottom edge.
  EXPECT_GT(list.bottom, page.bottom - (page.bottom - page.top) / 8);
}

TEST_F(UtilityWindowTest, TheMainWindowHasItsControlsAndSevenPagesOneShownAtATime) {
  HWND main = window_.Handle();
  wchar_t caption[32] = {};
  GetWindowTextW(main, caption, 32);
  EXPECT_STREQ(caption, L"Kavrel_Utility");
  EXPECT_EQ(GetWindowLongW(main, GWL_STYLE) & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);
  for (int id : {IDC_TAB_CONTROL, IDC_STATUS_LINE, IDC_LOAD_DEFAULT, IDC_SAVE}) EXPECT_NE(GetDlgItem(main, id), nullptr);
  EXPECT_EQ(TabCtrl_GetItemCount(GetDlgItem(main, IDC_TAB_CONTROL)), 7);
  // The first, the last and a middle page. All pages are checked after each step, so one left
  // showing from the step before is caught.
  for (int selected : {0, 6, 3}) {
    window_.SelectPage(selected);
    for (int page = 0; page < window_.PageCount(); ++page)
      EXPECT_EQ(StyleVisible(window_.PageWindow(page)), page == selected) << selected << " " << page;
  }
}

TEST_F(UtilityWindowTest, CtrlTabGoesToTheNextPageAndCtrlShiftTabBack) {
  // A key message doesn't say whether Ctrl or Shift is held, so the test sets them in the thread's
  // keyboard state, where the high bit, 0x80, means down.
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  // The middle two cases wrap around: from the last page, 6, forward to 0, and from 0 back to 6.
  const struct {
    bool shift;
    int from;
    int to;
  } cases[] = {{false, 0, 1}, {false, 6, 0}, {true, 0, 6}, {true, 4, 3}};
  for (const auto& step : cases) {
    keys[VK_CONTROL] = 0x80;
    keys[VK_SHIFT] = step.shift ? 0x80 : 0;
    SetKeyboardState(keys);
    window_.SelectPage(step.from);
    MSG key{Control(kLevel1), WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_TRUE(window_.TranslateKey(key));
    EXPECT_EQ(window_.SelectedTab(), step.to) << step.from << (step.shift ? " back" : "");
  }
  // The keyboard state belongs to the thread and would outlast this test, so both keys are
  // released. A Tab alone must then be refused, which leaves it to the dialog manager for moving
  // the focus.
  keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
  MSG plainTab{Control(kLevel1), WM_KEYDOWN, VK_TAB, 0, 0, {}};
  EXPECT_FALSE(window_.TranslateKey(plainTab));
}

TEST_F(UtilityWindowTest, EnterNeverClosesTheWindowEscapeAndAltF4Do) {
  // The dialog manager turns Enter into IDOK where there is no default button, and Escape into
  // IDCANCEL; the test sends those commands directly.
  SendMessageW(window_.Handle(), WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(IsWindow(window_.Handle()));
  SendMessageW(window_.Handle(), WM_COMMAND, IDCANCEL, 0);
  EXPECT_FALSE(IsWindow(window_.Handle()));

  // IDCANCEL has destroyed the fixture's window, so WM_CLOSE, which Alt+F4 leads to, needs a
  // window of its own.
  MainWindow other(GetModuleHandleW(nullptr), kSevenTabs);
  SendMessageW(other.Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(other.Handle()));
}

// Letters go in layout order to buttons and to the labels of fields, each the
// first of its text that no control before it (nor "Load Default" or "Save")
// has; labels of nothing and group titles get none.
TEST_F(UtilityWindowTest, ButtonsAndTheLabelsOfFieldsHaveAccessKeysEachLetterOnce) {
  HWND main = window_.Handle();
  // L and S are taken from the start. "Output1" gets O; "Set" finds S taken and gets E; "Output2"
  // finds O taken and gets U; "Ex" finds E taken and gets X; "Refresh" gets R. The last case steps
  // back from the first field over its label to the group's title, which has no ampersand.
  const struct {
    HWND control;
    const wchar_t* text;
  } cases[] = {
      {GetDlgItem(main, IDC_LOAD_DEFAULT), L"&Load Default"},
      {GetDlgItem(main, IDC_SAVE), L"&Save"},
      {GetWindow(Control(kLevel1), GW_HWNDPREV), L"&Output1 :"},
      {Control(kSet), L"S&et"},
      {GetWindow(Control(kLevel2), GW_HWNDPREV), L"O&utput2 :"},
      {Control(kNote), L"E&x : 0xFF or FF"},
      {Control(kRefresh), L"&Refresh all values"},
      {GetWindow(GetWindow(Control(kLevel1), GW_HWNDPREV), GW_HWNDPREV), L"Outputs"},
  };
  for (const auto& expected : cases) {
    wchar_t text[64] = {};
    GetWindowTextW(expected.control, text, 64);
    EXPECT_STREQ(text, expected.text);
  }
  // With SS_NOPREFIX the label would show its ampersand as plain text instead of underlining the
  // letter after it.
  EXPECT_EQ(GetWindowLongW(Control(kNote), GWL_STYLE) & SS_NOPREFIX, 0);
}

// Alt and letter as the window's message loop hands them to the dialog manager.
void AltKey(HWND window, wchar_t letter) {
  // Bit 29 of lParam is the context code, set while Alt is down. IsDialogMessageW handles the key
  // before it returns, so callers can check the effect at once.
  MSG key{GetFocus(), WM_SYSCHAR, letter, 1 << 29, 0, {}};
  IsDialogMessageW(window, &key);
}

TEST_F(UtilityWindowTest, AltAndAButtonsLetterPressesItAndALabelsLetterFocusesItsField) {
  int refreshes = 0;
  pages_.front()->OnClick(kRefresh, [&] { ++refreshes; });
  window_.SelectPage(0);
  ShowWindow(window_.Handle(), SW_SHOW);
  SetFocus(GetDlgItem(window_.Handle(), IDC_TAB_CONTROL));

  AltKey(window_.Handle(), L'r');
  EXPECT_EQ(refreshes, 1);
  // A static label can't take the focus, so its letter moves it to the control that follows: U in
  // "O&utput2 :" leads to kLevel2, and x in the note to kValue. The letters work in either case.
  AltKey(window_.Handle(), L'U');
  EXPECT_EQ(GetFocus(), Control(kLevel2));
  AltKey(window_.Handle(), L'x');
  EXPECT_EQ(GetFocus(), Control(kValue));
  EXPECT_EQ(refreshes, 1);
}

LONG Width(const RECT& rect) { return rect.right - rect.left; }
LONG Height(const RECT& rect) { return rect.bottom - rect.top; }

LONG FontHeight(HWND control) {
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
  // A negative lfHeight gives the character height and a positive one the cell height; only the
  // size matters here, so the sign is dropped.
  return font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
}

// Sizes scale by whole pixels, each rounded once.
void ExpectAbout(LONG actual, LONG expected, const char* what) {
  // A length of 10.5 pixels kept as 11 is expected to become 22, while twice the scale gives 21;
  // two pixels leave room for such rounding.
  EXPECT_NEAR(actual, expected, 2) << what;
}

TEST_F(UtilityWindowTest, MovedToAMonitorOfTwiceTheScaleTheWindowAndItsControlsDouble) {
  HWND main = window_.Handle();
  // All measurements are taken before the message and relative to the present DPI, so the test
  // doesn't depend on the system's scale.
  const UINT dpi = GetDpiForWindow(main);
  const RECT window = ScreenRect(main);
  const RECT field = ScreenRect(Control(kLevel1));
  const RECT button = ScreenRect(Control(kSet));
  const RECT list = ScreenRect(Control(kList));
  const LONG font = FontHeight(Control(kLevel1));
  // Measured from the page, because the window itself moves and screen positions would change with
  // it.
  const LONG fieldFromPage = field.left - ScreenRect(window_.PageWindow(0)).left;

  // The message carries the new DPI in both halves of wParam and the proposed window rectangle in
  // lParam. A window of 600 by 400 gets {40, 30, 1240, 830}.
  RECT suggested{40, 30, 40 + 2 * Width(window), 30 + 2 * Height(window)};
  SendMessageW(main, WM_DPICHANGED, MAKEWPARAM(2 * dpi, 2 * dpi), reinterpret_cast<LPARAM>(&suggested));

  const RECT moved = ScreenRect(main);
  // The window must take the suggested rectangle to the pixel; only its contents are allowed the
  // rounding.
  EXPECT_EQ(moved.left, suggested.left);
  EXPECT_EQ(moved.top, suggested.top);
  EXPECT_EQ(Width(moved), Width(suggested));
  EXPECT_EQ(Height(moved), Height(suggested));
  ExpectAbout(Width(ScreenRect(Control(kLevel1))), 2 * Width(field), "field width");
  ExpectAbout(Height(ScreenRect(Control(kLevel1))), 2 * Height(field), "field height");
  ExpectAbout(Width(ScreenRect(Control(kSet))), 2 * Width(button), "button width");
  ExpectAbout(Height(ScreenRect(Control(kList))), 2 * Height(list), "list height");
  ExpectAbout(ScreenRect(Control(kLevel1)).left - ScreenRect(window_.PageWindow(0)).left, 2 * fieldFromPage,
              "field's place in its page");
  ExpectAbout(FontHeight(Control(kLevel1)), 2 * font, "font height");
}

TEST_F(UtilityWindowTest, TheStatusLineKeepsUtf8Text) {
  // C2 B0 is the degree sign in UTF-8. The literal is split because C is a hex digit too and would
  // otherwise be read as part of the escape before it.
  const std::string text = "Set Temperature Success. 45 \xC2\xB0" "C";
  window_.ShowStatus(text, "");
  EXPECT_EQ(window_.ShownStatus(), text);
}

TEST_F(UtilityWindowTest, TheWindowMenuOffersTheAboutBox) {
  // FALSE asks for this window's own copy of the system menu; TRUE would reset it to the default
  // and drop added entries.
  HMENU menu = GetSystemMenu(window_.Handle(), FALSE);
  wchar_t text[64] = {};
  ASSERT_GT(GetMenuStringW(menu, IDM_ABOUTBOX, text, 64, MF_BYCOMMAND), 0);
  EXPECT_STREQ(text, L"&About Kavrel_Utility...");
}

// Runs the thread's messages until the window has seen what it waits for.
template <typename Done>
void PumpUntil(Done done) {
  // The condition is tested before each GetMessageW, which blocks until a message arrives, so what
  // done waits for has to be brought about by a message. WM_QUIT or an error also ends the loop.
  MSG message;
  while (!done() && GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
}

TEST_F(UtilityWindowTest, WorkFromOtherThreadsRunsOnTheWindowThreadInOrder) {
  const DWORD windowThread = GetCurrentThreadId();
  std::vector<int> ran;
  std::vector<DWORD> threads;
  std::thread poster([&] {
    // The number is captured by value, since the loop has moved on or ended by the time the work
    // runs.
    for (int i = 0; i < 5; ++i) window_.Thread().Post([&, i] {
      ran.push_back(i);
      threads.push_back(GetCurrentThreadId());
    });
  });
  // Joining before any message is pumped puts all five posts in place first. Both vectors are then
  // touched on the window's thread alone and need no lock.
  poster.join();
  PumpUntil([&] { return ran.size() == 5; });
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
  for (DWORD thread : threads) EXPECT_EQ(thread, windowThread);
}

TEST_F(UtilityWindowTest, NumberedTimersFireUnderTheirNumberUntilStopped) {
  std::vector<int> fired;
  // The callback stops its own timer, so 7 is recorded once and not again at the next interval.
  WindowTimers timers([&](int id) {
    fired.push_back(id);
    timers.Stop(id);
  });
  // A second set uses the same number but records it negated: a -7 would show that its stopped
  // timer still fired or that the two sets mix up their numbers.
  WindowTimers others([&](int id) { fired.push_back(-id); });
  others.Start(7, 1);
  others.Stop(7);
  timers.Start(7, 1);
  PumpUntil([&] { return !fired.empty(); });
  EXPECT_EQ(fired, std::vector<int>{7});
}

}  // namespace
}  // namespace kavrel::ui::win32
