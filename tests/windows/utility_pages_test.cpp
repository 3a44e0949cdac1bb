// SPDX-License-Identifier: MIT
// The utility's pages on their Win32 windows, in process under Wine, against
// the simulator on COM6: what the controller reports fills the fields, and
// a setting chosen with the keyboard reaches the controller. The simulator's
// own control language is the oracle.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config_page.h"
#include "dialogconfigtab1.h"
#include "dialogconfigtab2.h"
#include "dialogconfigtab7.h"
#include "main_window.h"
#include "main_window_logic.h"
#include "page_window.h"
#include "program_services.h"
#include "resource.h"
#include "simulator_control.h"

namespace kavrel::ui::win32 {
namespace {

using C2 = CDialogConfigTab2;
constexpr int kConfig2 = 1;
constexpr int kEvents = 6;

std::string Simulator(const std::string& line) {
  std::string error;
  SimulatorControl* simulator = SimulatorControl::Instance(&error);
  return simulator ? simulator->Command(line) : "error: " + error;
}

// Runs the thread's messages until done holds or ten seconds have passed.
bool PumpUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

class UtilityPagesTest : public testing::Test {
 protected:
  void SetUp() override {
    // Every test starts from the simulator's defaults, outputs 1 and 3 high.
    for (const char* start : {"reset", "set mdo 5"}) ASSERT_EQ(Simulator(start), "ok") << start;
    window_ = std::make_unique<MainWindow>(GetModuleHandleW(nullptr),
                                           std::vector<std::string>(std::begin(kTabCaptions), std::end(kTabCaptions)));
    services_ = std::make_unique<ProgramServices>(*window_);
    logic_ = std::make_unique<MainWindowLogic>(services_->Get(), *window_);
    window_->Attach(logic_.get());
    logic_->Start();
    ASSERT_TRUE(PumpUntil([this] { return Settled(0); })) << "Config 1 never finished its reads";
  }

  void TearDown() override {
    window_->Attach(nullptr);
    logic_.reset();
    services_.reset();
    window_.reset();
  }

  // The page has read all its values and no call is under way.
  bool Settled(int index) const {
    const CConfigPage& page = *logic_->ConfigPage(index);
    return page.FirstShow() == 1 && page.RefreshStep() >= 7 && services_->Get().worker.Idle();
  }

  void ShowConfig2() {
    window_->SelectPage(kConfig2);
    ASSERT_TRUE(PumpUntil([this] { return Settled(kConfig2); })) << "Config 2 never finished its reads";
  }

  std::string Text(int page, int id) const { return logic_->PageAt(page)->Text(id); }
  HWND Control(int page, int id) const {
    return static_cast<const PageWindow&>(logic_->PageAt(page)->Surface()).Control(id);
  }

  // A key pressed and released with the focus on control.
  void Press(HWND control, WPARAM key) {
    SetFocus(control);
    SendMessageW(control, WM_KEYDOWN, key, 1);
    SendMessageW(control, WM_KEYUP, key, 0xC0000001);
  }

  // Alt and the letter underlined in control's text, as the window's message
  // loop hands them to the dialog manager.
  void PressAccessKey(HWND control) {
    wchar_t text[128] = {};
    GetWindowTextW(control, text, 128);
    const wchar_t* marker = wcschr(text, L'&');
    ASSERT_NE(marker, nullptr) << "no access key";
    MSG key{GetFocus(), WM_SYSCHAR, marker[1], 1 << 29, 0, {}};
    IsDialogMessageW(window_->Handle(), &key);
  }

  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<ProgramServices> services_;
  std::unique_ptr<MainWindowLogic> logic_;
};

TEST_F(UtilityPagesTest, TheStatusLineShowsTheLibrarysAndTheControllersVersions) {
  EXPECT_EQ(window_->ShownStatus(), "DLL ver : 1.0, PCB : A, MCU DTP : 3, MCU BL : 2");
}

TEST_F(UtilityPagesTest, WhatTheControllerReportsFillsThePageFields) {
  ShowConfig2();
  EXPECT_EQ(Text(kConfig2, C2::kGpo1), "High");
  EXPECT_EQ(Text(kConfig2, C2::kGpo2), "Low");
  EXPECT_EQ(Text(kConfig2, C2::kGpo3), "High");
  EXPECT_EQ(Text(kConfig2, C2::kWakeOnLan), "Disable");
  EXPECT_EQ(window_->ShownStatus(), "");
}

TEST_F(UtilityPagesTest, ASettingChosenWithTheKeyboardReachesTheController) {
  ShowConfig2();
  const HWND selector = Control(kConfig2, C2::kWakeOnLanSelector);
  ASSERT_EQ(SendMessageW(selector, CB_GETCURSEL, 0, 0), 0) << "the selector starts from the value read";

  Press(selector, VK_DOWN);
  Press(Control(kConfig2, C2::kWakeOnLanSet), VK_SPACE);
  ASSERT_TRUE(PumpUntil([this] { return window_->ShownStatus() == "Set Wake On Lan Success."; }))
      << window_->ShownStatus();
  ASSERT_TRUE(PumpUntil([this] { return services_->Get().worker.Idle(); }));

  EXPECT_EQ(Simulator("get wake-on-lan"), "1");
  EXPECT_EQ(Text(kConfig2, C2::kWakeOnLan), "Enable");
}

TEST_F(UtilityPagesTest, AltAndTheUnderlinedLettersFocusAFieldAndPressItsSetButton) {
  ShowConfig2();
  SetFocus(GetDlgItem(window_->Handle(), IDC_TAB_CONTROL));
  // The label "GPO2 :" stands before the field it names.
  PressAccessKey(GetWindow(Control(kConfig2, C2::kGpo2), GW_HWNDPREV));
  ASSERT_EQ(GetFocus(), Control(kConfig2, C2::kGpo2));

  // From Low to High; the simulator's outputs were 1, 0, 1, 0.
  Press(Control(kConfig2, C2::kGpo2Selector), VK_DOWN);
  PressAccessKey(Control(kConfig2, C2::kGpoSet));
  ASSERT_TRUE(PumpUntil([this] { return window_->ShownStatus() == "Set MDO Success."; })) << window_->ShownStatus();
  ASSERT_TRUE(PumpUntil([this] { return services_->Get().worker.Idle(); }));
  EXPECT_EQ(Simulator("get mdo"), "7");
}

// F5 on any control of the window, as its message loop hands it on, reads the
// selected page again: what changed on the controller since shows.
TEST_F(UtilityPagesTest, F5ReadsTheSelectedPageAgain) {
  ShowConfig2();
  ASSERT_EQ(Text(kConfig2, C2::kGpo1), "High");
  ASSERT_EQ(Simulator("set mdo 6"), "ok");

  const HWND focus = Control(kConfig2, C2::kGpo2Selector);
  SetFocus(focus);
  MSG key{focus, WM_KEYDOWN, VK_F5, 1, 0, {}};
  if (!window_->TranslateKey(key)) IsDialogMessageW(window_->Handle(), &key);
  ASSERT_TRUE(PumpUntil([this] { return Settled(kConfig2) && Text(kConfig2, C2::kGpo1) == "Low"; }))
      << Text(kConfig2, C2::kGpo1);
  EXPECT_EQ(Text(kConfig2, C2::kGpo2), "High");
  EXPECT_EQ(Text(kConfig2, C2::kGpo3), "High");
}

// The controller goes silent while Config 2 reads its outputs: the status
// line says so on every page; once it answers again, the outputs it left
// unread are read, showing what the controller now holds.
TEST_F(UtilityPagesTest, ASilentControllerIsSaidSoAndWhatItLeftUnreadIsReadWhenItAnswers) {
  ASSERT_EQ(Simulator("fault silent always"), "ok");
  window_->SelectPage(kConfig2);
  ASSERT_TRUE(PumpUntil([this] { return logic_->Link() == LinkWatch::State::kSilent; }));
  const std::string notice = window_->ShownStatus();
  EXPECT_EQ(notice.rfind("The controller stopped answering", 0), 0u) << notice;
  EXPECT_EQ(Text(kConfig2, C2::kGpo1), "?");
  window_->SelectPage(kEvents);
  EXPECT_EQ(window_->ShownStatus(), notice);
  window_->SelectPage(kConfig2);
  EXPECT_EQ(window_->ShownStatus(), notice);

  ASSERT_EQ(Simulator("set mdo 6"), "ok");
  ASSERT_EQ(Simulator("fault clear"), "ok");
  ASSERT_TRUE(PumpUntil([this] {
    return logic_->Link() == LinkWatch::State::kAnswering && Settled(kConfig2) && Text(kConfig2, C2::kGpo1) != "?";
  })) << Text(kConfig2, C2::kGpo1);
  EXPECT_EQ(Simulator("get mdo"), "6");
  EXPECT_EQ(Text(kConfig2, C2::kGpo1), "Low");
  EXPECT_EQ(Text(kConfig2, C2::kGpo2), "High");
  EXPECT_NE(window_->ShownStatus(), notice);
}

RECT ScreenRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// At the system's scale, whatever it is: utility_scaling.sh runs this at 200 %.
TEST_F(UtilityPagesTest, EveryNumberedControlStandsInsideItsPageAndTheWindow) {
  RECT client{};
  GetClientRect(window_->Handle(), &client);
  MapWindowPoints(window_->Handle(), nullptr, reinterpret_cast<POINT*>(&client), 2);
  for (int id : {IDC_TAB_CONTROL, IDC_STATUS_LINE, IDC_LOAD_DEFAULT, IDC_SAVE})
    EXPECT_TRUE(Inside(ScreenRect(GetDlgItem(window_->Handle(), id)), client)) << id;
  for (int index = 0; index < window_->PageCount(); ++index) {
    const HWND page = window_->PageWindow(index);
    const RECT area = ScreenRect(page);
    EXPECT_TRUE(Inside(area, client)) << "page " << index;
    int numbered = 0;
    for (HWND control = GetWindow(page, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT)) {
      const int id = GetDlgCtrlID(control);
      if (id <= 0) continue;
      ++numbered;
      EXPECT_TRUE(Inside(ScreenRect(control), area)) << "page " << index << ", control " << id;
    }
    EXPECT_GT(numbered, 0) << "page " << index;
  }
}

// The width text takes in control's own font.
int TextWidth(HWND control, const std::wstring& text) {
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size.cx;
}

std::wstring WindowText(HWND control) {
  wchar_t text[256] = {};
  GetWindowTextW(control, text, 256);
  return text;
}

std::wstring ClassName(HWND control) {
  wchar_t name[64] = {};
  GetClassNameW(control, name, 64);
  return name;
}

// How wide the room is that the control draws its text in; -1 for a control
// whose text is not checked (labels, buttons and inputs size themselves).
int TextRoom(HWND control) {
  const std::wstring kind = ClassName(control);
  if (_wcsicmp(kind.c_str(), WC_EDITW) == 0 && (GetWindowLongW(control, GWL_STYLE) & ES_READONLY)) {
    RECT format{};
    SendMessageW(control, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    return format.right - format.left;
  }
  if (_wcsicmp(kind.c_str(), WC_COMBOBOXW) == 0) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (!GetComboBoxInfo(control, &info)) return 0;
    constexpr int kItemInset = 2;  // the selection's focus frame and its gap, each side
    return info.rcItem.right - info.rcItem.left - 2 * kItemInset;
  }
  return -1;
}

// Each heading of a report list within its column, less the margins its
// header draws on either side of the text.
void ExpectHeadingsFit(HWND view, int page) {
  const HWND header = reinterpret_cast<HWND>(SendMessageW(view, LVM_GETHEADER, 0, 0));
  const int margin = 3 * GetSystemMetrics(SM_CXEDGE);
  const int count = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
  for (int index = 0; index < count; ++index) {
    wchar_t heading[64] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = heading;
    column.cchTextMax = 64;
    ASSERT_TRUE(SendMessageW(view, LVM_GETCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column)));
    EXPECT_LE(TextWidth(header, heading), column.cx - 2 * margin) << "page " << page << ", column " << index;
  }
}

// Each field and selector shows its whole text once the page has read its
// values, and a list's headings fit their columns.
TEST_F(UtilityPagesTest, NoFieldOrSelectorCutsItsTextShort) {
  for (int index = 0; index < window_->PageCount(); ++index) {
    window_->SelectPage(index);
    if (const CConfigPage* page = logic_->ConfigPage(index)) {
      ASSERT_TRUE(PumpUntil([&] { return page->FirstShow() == 1 && !page->SequenceRunning() && services_->Get().worker.Idle(); }))
          << "page " << index << " never finished its reads";
    }
    const HWND pageWindow = window_->PageWindow(index);
    for (HWND control = GetWindow(pageWindow, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT)) {
      if (!(GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE)) continue;  // a row its slot's mode hides
      const std::wstring text = WindowText(control);
      const int room = TextRoom(control);
      if (room >= 0 && !text.empty()) {
        EXPECT_LE(TextWidth(control, text), room) << "page " << index << ", control " << GetDlgCtrlID(control) << ": "
                                                  << std::string(text.begin(), text.end());
      }
      if (_wcsicmp(ClassName(control).c_str(), WC_LISTVIEWW) == 0) ExpectHeadingsFit(control, index);
    }
  }
}

// The library's callbacks run on threads of its own; the entries reach the
// list on the window's thread, in the order of the alarm's bits.
TEST_F(UtilityPagesTest, AnAlarmFromTheControllerAddsItsEntriesToTheEventList) {
  const HWND list = Control(kEvents, CDialogConfigTab7::kEventList);
  ASSERT_EQ(Simulator("notify alarm 0x11"), "ok");
  ASSERT_TRUE(PumpUntil([list] { return SendMessageW(list, LB_GETCOUNT, 0, 0) == 2; }))
      << SendMessageW(list, LB_GETCOUNT, 0, 0) << " entries";

  const char* const texts[] = {"Over voltage", "Fan error"};
  for (int entry = 0; entry < 2; ++entry) {
    wchar_t text[128] = {};
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(entry), reinterpret_cast<LPARAM>(text));
    const std::wstring shown(text);
    const std::wstring expected(texts[entry], texts[entry] + std::char_traits<char>::length(texts[entry]));
    EXPECT_EQ(shown.substr(shown.size() - expected.size()), expected) << entry;
  }
}

}  // namespace
}  // namespace kavrel::ui::win32
