// SPDX-License-Identifier: MIT
// The main window against the simulator: start-up texts, tab switching,
// "Load Default", "Save", the about box and the link's closing.
#include <cxxabi.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

#include "Kavrel.h"
#include "config_page.h"
#include "dialogconfigtab1.h"
#include "dialogconfigtab2.h"
#include "dialogconfigtab3.h"
#include "dialogconfigtab4.h"
#include "dialogconfigtab5.h"
#include "dialogconfigtab6.h"
#include "dialogconfigtab7.h"
#include "fake_services.h"
#include "harness.h"
#include "kavrel_utilitydlg.h"
#include "page_fixture.h"

namespace {

// Atomic because the utility may call Disconnect on its controller thread while a test reads the
// count on the main thread. It runs on across tests and is not reset, so a test takes its value
// before closing and waits for that value plus one.
std::atomic<int> g_disconnects{0};

}  // namespace

// Counts the utility's calls of Disconnect once the library has closed the
// link, so a test that waits for the count finds the port closed.
extern "C" void Disconnect(void) {
  // This definition takes the place of the library's function of the same name, so RTLD_NEXT is
  // needed to look past it; a plain call would come back here without end. The static keeps the
  // lookup to the first call.
  static const auto library = reinterpret_cast<void (*)(void)>(dlsym(RTLD_NEXT, "Disconnect"));
  library();
  ++g_disconnects;
}

namespace kavrel::test {
namespace {

// What the status line says with the simulator's default values. It serves the "defaults" case and
// the tests that wait for the versions to come back after a reconnect or a silence.
constexpr const char* kVersionLine = "DLL ver : 1.0, PCB : A, MCU DTP : 3, MCU BL : 2";

// The page's class as the program knows it at run time.
std::string ClassName(const ui::Page& page) {
  // typeid on the reference gives the class of the object behind it, not ui::Page. With a null
  // buffer __cxa_demangle allocates the name with malloc, so it is released with free; on failure
  // it returns null, which free accepts, and the raw name is used.
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(page).name(), nullptr, nullptr, &status);
  std::string demangled = status == 0 ? name : typeid(page).name();
  std::free(name);
  return demangled;
}

// Base of all tests here: it opens the window on fake services and reaches its controls by number.
// The helpers that act on the window settle afterwards, so a test can check the outcome on the
// next line.
class MainWindowTest : public ::testing::Test {
 protected:
  // The window, once its link has opened (or failed to) and its first calls are back.
  std::unique_ptr<CKavrel_UtilityDlg> OpenWindow() {
    auto dlg = std::make_unique<CKavrel_UtilityDlg>(fakes.services);
    fakes.Settle();
    return dlg;
  }

  static QString Status(const CKavrel_UtilityDlg& dlg) {
    return qobject_cast<QLineEdit*>(dlg.Control(CKavrel_UtilityDlg::kStatusLine))->text();
  }
  // Returns after the calls started by the click are done. A test that has to look while a call is
  // still waiting clicks the button itself instead.
  void Click(const CKavrel_UtilityDlg& dlg, int button) {
    qobject_cast<QPushButton*>(dlg.Control(button))->click();
    fakes.Settle();
  }
  // QTabWidget signals only a change of index, so selecting the tab that is already current does
  // nothing in the window.
  void SelectTab(const CKavrel_UtilityDlg& dlg, int index) {
    qobject_cast<QTabWidget*>(dlg.Control(CKavrel_UtilityDlg::kTabControl))->setCurrentIndex(index);
    fakes.Settle();
  }
  const FakeTimers& TimersOf(const CKavrel_UtilityDlg& dlg, int page) const { return fakes.timers.Of(dlg.Page(page)); }
  // Counts the recorded starts of timer 1 with period 0 on that page, whether or not the timer
  // still runs. 1 means the page was started once, 2 that it was told to read again.
  int RefreshStarts(const CKavrel_UtilityDlg& dlg, int page) const {
    int starts = 0;
    for (const auto& [timer, period] : TimersOf(dlg, page).Starts()) starts += timer == 1 && period == 0;
    return starts;
  }

  // A member of the fixture, so it outlives the window, which each test holds as a local of its
  // body.
  FakeServices fakes;
};

// One start-up: the commands prepare the simulator before the window opens, and status is the
// whole text expected in the status line.
struct StartupCase {
  const char* name;
  std::vector<std::string> commands;
  const char* status;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of its raw bytes.
void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.name; }

class StartupTest : public MainWindowTest, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupTest, ShowsTheLibraryAndFirmwareVersions) {
  // Made before the window so that the link finds a controller, and as the earlier local it is
  // destroyed after the window.
  ControllerLine line;
  for (const std::string& command : GetParam().commands) line.Command(command);

  auto dlg = OpenWindow();

  EXPECT_EQ(Status(*dlg), QString::fromLatin1(GetParam().status));
  EXPECT_TRUE(fakes.modals.messages.empty());
  // The first page starts reading exactly once, also in the cases where the version requests went
  // unanswered.
  EXPECT_EQ(RefreshStarts(*dlg, 0), 1);
}

// The version requests go out in the order of the text. With "count 1" the first stays unanswered,
// so only PCB becomes "?"; with "count 3" all three do. The library's own version needs no
// controller and stays 1.0. hw-version 1 shows as B and 2 as C.
INSTANTIATE_TEST_SUITE_P(
    Versions, StartupTest,
    ::testing::Values(
        StartupCase{"defaults", {}, kVersionLine},
        StartupCase{"revision_b", {"set hw-version 1"}, "DLL ver : 1.0, PCB : B, MCU DTP : 3, MCU BL : 2"},
        StartupCase{"other_values",
                    {"set hw-version 2", "set dtp-version 7", "set bl-version 12"},
                    "DLL ver : 1.0, PCB : C, MCU DTP : 7, MCU BL : 12"},
        StartupCase{"hw_version_silent", {"fault silent count 1"}, "DLL ver : 1.0, PCB : ?, MCU DTP : 3, MCU BL : 2"},
        StartupCase{"all_silent", {"fault silent count 3"}, "DLL ver : 1.0, PCB : ?, MCU DTP : ?, MCU BL : ?"}),
    CaseName());

TEST_F(MainWindowTest, WithoutControllerSaysSoOnceAndKeepsTheLibraryVersion) {
  UseMissingController();

  auto dlg = OpenWindow();

  // Without a link the controller's versions are left out altogether; the "?" marks appear only
  // when a controller is there and does not reply.
  EXPECT_EQ(Status(*dlg), QStringLiteral("DLL ver : 1.0"));
  // Comparing the whole vector also proves that there was one message and no second.
  EXPECT_EQ(fakes.modals.messages, std::vector<std::string>{"Connect to device failed!!!"});
  EXPECT_EQ(fakes.modals.reasons, std::vector<std::string>{
                                      "no such device /dev/kavrel-test-no-such-port: check the cable, or name the "
                                      "port with KAVREL_SERIAL_PORT"});
  EXPECT_EQ(fakes.modals.owners.front(), &dlg->Logic());
  EXPECT_EQ(RefreshStarts(*dlg, 0), 1);
}

TEST_F(MainWindowTest, HasTheSevenPagesStatusLineAndButtonsAtAFixedSize) {
  ControllerLine line;
  auto dlg = OpenWindow();
  // Qt reports a child as visible only when its window is shown too, so without this the check of
  // the first page below would fail.
  dlg->show();

  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Kavrel_Utility"));
  const char* captions[] = {"Config 1", "Config 2", "Config 3", "G-Sensor", "Battery", "PoE", "System Event"};
  const char* classes[] = {"CDialogConfigTab1", "CDialogConfigTab2", "CDialogConfigTab3", "CDialogConfigTab4",
                           "CDialogConfigTab5", "CDialogConfigTab6", "CDialogConfigTab7"};
  auto* tabs = qobject_cast<QTabWidget*>(dlg->Control(CKavrel_UtilityDlg::kTabControl));
  // An assertion that stops the test, because the loop uses the tab's index to read the arrays of
  // captions and class names.
  ASSERT_EQ(tabs->count(), CKavrel_UtilityDlg::kPageCount);
  for (int i = 0; i < tabs->count(); ++i) {
    EXPECT_EQ(tabs->tabText(i), QString::fromLatin1(captions[i]));
    EXPECT_EQ(tabs->widget(i), &Widget(*dlg->Page(i)));
    EXPECT_EQ(ClassName(*dlg->Page(i)), classes[i]);
    EXPECT_EQ(Widget(*dlg->Page(i)).isVisible(), i == 0);
  }
  EXPECT_EQ(qobject_cast<QPushButton*>(dlg->Control(CKavrel_UtilityDlg::kLoadDefault))->text(),
            QStringLiteral("Load Default"));
  EXPECT_EQ(qobject_cast<QPushButton*>(dlg->Control(CKavrel_UtilityDlg::kSave))->text(), QStringLiteral("Save"));
  // Finds the status line by its object name among the window's direct children only, since the
  // controls on the pages are named by the same pattern.
  EXPECT_EQ(dlg->findChild<QLineEdit*>(QStringLiteral("control1001"), Qt::FindDirectChildrenOnly),
            dlg->Control(CKavrel_UtilityDlg::kStatusLine));
  // Equal minimum and maximum sizes leave the user nothing to resize.
  EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize());
}

// The numbered controls of a page, as the window layer names them.
std::vector<QWidget*> NumberedControls(const QWidget& page) {
  // The search goes through all levels, so controls inside group boxes are found as well. The name
  // filter leaves out the helper widgets that Qt creates inside its own controls.
  std::vector<QWidget*> controls;
  for (QWidget* child : page.findChildren<QWidget*>()) {
    if (child->objectName().startsWith(QStringLiteral("control"))) controls.push_back(child);
  }
  return controls;
}

// Whether the control shows whole: inside each window it stands in, up to the
// main window, and at least as large as its content needs.
bool ShowsWhole(const QWidget& control, const QWidget& window, std::string* why) {
  // geometry() is given in the parent's coordinates and the parent's rect() starts at 0,0, so the
  // two compare directly at each level. A control at x 90 and 20 wide in a parent 100 wide is cut.
  // The control must be a descendant of the window, otherwise the walk runs past the top-level
  // widget to a null parent.
  for (const QWidget* inner = &control; inner != &window; inner = inner->parentWidget()) {
    const QRect inParent = inner->geometry();
    if (!inner->parentWidget()->rect().contains(inParent)) {
      *why = "cut by its parent " + inner->parentWidget()->objectName().toStdString();
      return false;
    }
  }
  // A widget without a minimum size hint returns -1 x -1, which passes both comparisons.
  const QSize needed = control.minimumSizeHint();
  if (control.width() < needed.width() || control.height() < needed.height()) {
    *why = "narrower or lower than its content";
    return false;
  }
  return true;
}

// A vehicle panel of 1024 x 600 at 96 dpi: the window, with room for a title
// bar, fits, and on every page each numbered control lies inside it, whole.
// A button caption is never cut.
TEST_F(MainWindowTest, FitsA1024x600PanelWithEveryControlWhole) {
  constexpr QSize kPanel(1024, 600);
  constexpr int kTitleBar = 40;
  ControllerLine line;
  auto dlg = OpenWindow();
  dlg->show();
  // Text and the sizes derived from it change with the resolution, so the pixel limits below mean
  // something only at 96 dpi.
  ASSERT_EQ(dlg->logicalDpiY(), 96);

  EXPECT_LE(dlg->frameGeometry().width(), kPanel.width());
  // With 40 pixels kept for the title bar, the window may be at most 560 high.
  EXPECT_LE(dlg->frameGeometry().height() + kTitleBar, kPanel.height());
  for (int id : {CKavrel_UtilityDlg::kStatusLine, CKavrel_UtilityDlg::kLoadDefault, CKavrel_UtilityDlg::kSave}) {
    std::string why;
    EXPECT_TRUE(ShowsWhole(*dlg->Control(id), *dlg, &why)) << id << ": " << why;
  }
  for (int tab = 0; tab < CKavrel_UtilityDlg::kPageCount; ++tab) {
    // Each page is selected before it is measured, and the pending events are then delivered, so
    // that the geometry read is that of a page laid out for display.
    SelectTab(*dlg, tab);
    QApplication::processEvents();
    const std::vector<QWidget*> controls = NumberedControls(Widget(*dlg->Page(tab)));
    // With no controls found the loop below would pass without checking anything.
    EXPECT_FALSE(controls.empty()) << tab;
    for (QWidget* control : controls) {
      std::string why;
      EXPECT_TRUE(ShowsWhole(*control, *dlg, &why))
          << "page " << tab << " " << control->objectName().toStdString() << ": " << why;
    }
    // Buttons are looked up by class here, so one without a numbered name is checked too.
    for (QPushButton* button : Widget(*dlg->Page(tab)).findChildren<QPushButton*>()) {
      EXPECT_GE(button->width(), button->sizeHint().width()) << tab << " " << button->text().toStdString();
    }
  }
}

TEST_F(MainWindowTest, EventsReachTheSystemEventPageBeforeItIsShown) {
  ControllerLine line;
  auto dlg = OpenWindow();

  line.Command("notify alarm 16");

  auto* list = ControlAs<QListWidget>(*dlg->EventPage(), CDialogConfigTab7::kEventList);
  // The notification comes from the controller unasked, so there is no call to settle on and the
  // test waits for the entry itself. Stopping on failure keeps item(0) from being read in an empty
  // list.
  ASSERT_TRUE(WaitUntil([&] { return list->count() == 1; }));
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("2021/3/9 8:5:3 Fan error"));
  EXPECT_FALSE(Widget(*dlg->EventPage()).isVisible());
}

TEST_F(MainWindowTest, SwitchingTabsClearsTheStatusAndStartsAPageOnce) {
  ControllerLine line;
  auto dlg = OpenWindow();
  dlg->show();

  // Page 1 is selected twice, with page 0 in between; its single refresh start below shows that
  // the second visit did not read it again.
  for (int tab : {1, 0, 1}) {
    // A marker text, so that an empty status line afterwards proves it was cleared and not merely
    // empty all along.
    dlg->SetStatusText("before");
    SelectTab(*dlg, tab);
    EXPECT_EQ(Status(*dlg), QString());
    for (int i = 0; i < CKavrel_UtilityDlg::kPageCount; ++i) EXPECT_EQ(Widget(*dlg->Page(i)).isVisible(), i == tab);
  }
  EXPECT_EQ(RefreshStarts(*dlg, 1), 1);
  // 1 stands for a page that has had its first show; 0 makes the next show read the page again, as
  // the "Load Default" tests rely on.
  EXPECT_EQ(dlg->ConfigPage(1)->FirstShow(), 1u);

  const size_t requests = line.Requests();
  dlg->SetStatusText("before");
  SelectTab(*dlg, CKavrel_UtilityDlg::kEventPage);
  EXPECT_EQ(Status(*dlg), QString());
  EXPECT_TRUE(Widget(*dlg->EventPage()).isVisible());
  // Showing the event page sends nothing to the controller, as it lists only what has been
  // notified.
  EXPECT_EQ(line.Requests(), requests);
}

// One outcome of "Load Default": the page selected at the click, the fault set just before it, and
// the state of the pages afterwards. selectedRefreshStarts counts from the opening of the window,
// so the first show is included.
struct LoadDefaultCase {
  const char* name;
  int selected;
  std::optional<std::string> fault;
  const char* message;
  std::array<unsigned, 4> firstShow;  // pages 0 to 3 afterwards
  int selectedRefreshStarts;
};
void PrintTo(const LoadDefaultCase& c, std::ostream* os) { *os << c.name; }

class LoadDefaultTest : public MainWindowTest, public ::testing::WithParamInterface<LoadDefaultCase> {};

TEST_P(LoadDefaultTest, RearmsTheFirstThreePagesAfterSuccess) {
  const LoadDefaultCase& c = GetParam();
  ControllerLine line;
  auto dlg = OpenWindow();
  // Visits the pages so that all four have had their first show, the first one at start-up, and
  // then returns to the selected page. For page 3 the last step changes nothing.
  for (int tab : {1, 2, 3, c.selected}) SelectTab(*dlg, tab);
  dlg->SetStatusText("before");
  if (c.fault) line.Command(*c.fault);
  // A value the flag does not take in these cases, so the check below fails if no message appears.
  unsigned firstShowAtMessage = 2;
  // Reads the flag while the message is up: it must still be 1, which shows that the pages are
  // rearmed only after the message.
  fakes.modals.onMessage = [&](const std::string&) { firstShowAtMessage = dlg->ConfigPage(0)->FirstShow(); };
  const size_t requests = line.Requests();

  Click(*dlg, CKavrel_UtilityDlg::kLoadDefault);

  // Only the command itself is sent. A selected page that starts over has merely started its fake
  // timer, and that sends nothing until a test fires it.
  EXPECT_EQ(line.Requests(), requests + 1);
  EXPECT_EQ(fakes.modals.messages, std::vector<std::string>{c.message});
  EXPECT_EQ(firstShowAtMessage, 1u);
  for (int page = 0; page < 4; ++page) EXPECT_EQ(dlg->ConfigPage(page)->FirstShow(), c.firstShow[page]) << page;
  EXPECT_EQ(RefreshStarts(*dlg, c.selected), c.selectedRefreshStarts);
  EXPECT_EQ(Status(*dlg), QStringLiteral("before"));
}

// On Config 2 the success sets pages 0 to 2 to 0, then the visible page 1 starts at once and
// returns to 1, which gives {0, 1, 0, 1} and a second refresh start. G-Sensor is page 3, which is
// not rearmed, so it keeps 1 and its single start. A refusal changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, LoadDefaultTest,
    ::testing::Values(
        LoadDefaultCase{"success_on_gsensor", 3, std::nullopt, "Load default success.", {0, 0, 0, 1}, 1},
        LoadDefaultCase{"success_on_config2", 1, std::nullopt, "Load default success.", {0, 1, 0, 1}, 2},
        LoadDefaultCase{"refused", 1, "fault status 0", "Load default failed!!!", {1, 1, 1, 1}, 1}),
    CaseName());

TEST_F(MainWindowTest, SaveClearsTheConsoleAndReportsTheFlashUpdate) {
  struct Case {
    std::optional<std::string> fault;
    const char* status;
  };
  // The case with the fault comes last, because nothing in the loop clears a fault again.
  const Case cases[] = {{std::nullopt, "Update Flash Success."}, {"fault status 0", "Update Flash Failed!!!"}};
  ControllerLine line;
  auto dlg = OpenWindow();
  for (const Case& c : cases) {
    if (c.fault) line.Command(*c.fault);
    // Taken anew on each pass and compared by difference, as one window and one set of fakes serve
    // both cases.
    const int clears = fakes.console.clears;
    const size_t requests = line.Requests();

    Click(*dlg, CKavrel_UtilityDlg::kSave);

    EXPECT_EQ(fakes.console.clears, clears + 1);
    EXPECT_EQ(line.Requests(), requests + 1);
    EXPECT_EQ(Status(*dlg), QString::fromLatin1(c.status));
  }
}

TEST_F(MainWindowTest, HelpMenuShowsTheAboutBox) {
  UseMissingController();
  auto dlg = OpenWindow();
  QString title;
  QStringList texts;
  // Called with the dialog when the window runs it. The texts are copied out here because the
  // dialog need not exist after the call; the reference cast throws if it is no QDialog.
  fakes.modals.onRun = [&](ui::ModalDialog& dialog) {
    auto& about = dynamic_cast<QDialog&>(dialog);
    title = about.windowTitle();
    for (QLabel* label : about.findChildren<QLabel*>()) texts << label->text();
    EXPECT_NE(about.findChild<QPushButton*>(QStringLiteral("control1")), nullptr);
  };

  QAction* entry = nullptr;
  // The search from the menu bar also reaches the actions inside its menus.
  for (QAction* action : dlg->findChild<QMenuBar*>()->findChildren<QAction*>()) {
    if (action->text() == QStringLiteral("&About Kavrel_Utility...")) entry = action;
  }
  ASSERT_NE(entry, nullptr);
  entry->trigger();

  EXPECT_EQ(fakes.modals.dialogsRun, 1);
  EXPECT_EQ(title, QStringLiteral("About Kavrel_Utility"));
  EXPECT_TRUE(texts.contains(QStringLiteral("Kavrel_Utility, Version 1.0")));
}

// Enter typed into a field or with the focus on the tab bar or a selector
// would lose the System Event list with the window: it does nothing there.
TEST_F(MainWindowTest, ConfirmKeyClicksTheFocusedButtonAndNeverCloses) {
  // One key press on one focused control. The Save button shows its click by clearing the console,
  // so consoleClears tells a click from a key that did nothing.
  struct Case {
    int page;  // -1: a control of the main window
    int focus;
    int key;
    int result;  // -1: the window stays open
    int consoleClears;
  };
  const Case cases[] = {{-1, CKavrel_UtilityDlg::kSave, Qt::Key_Return, -1, 1},
                        {-1, CKavrel_UtilityDlg::kStatusLine, Qt::Key_Return, -1, 0},
                        {-1, CKavrel_UtilityDlg::kTabControl, Qt::Key_Enter, -1, 0},
                        {3, CDialogConfigTab4::kValueInput, Qt::Key_Return, -1, 0},
                        {3, CDialogConfigTab4::kRegisterSelector, Qt::Key_Enter, -1, 0},
                        {-1, CKavrel_UtilityDlg::kSave, Qt::Key_Escape, QDialog::Rejected, 0}};
  // No controller is needed: Save clears the console even without a link.
  UseMissingController();
  for (const Case& c : cases) {
    // Reset before the window opens, so that a clearing during start-up would be counted and fail
    // the case.
    fakes.console.clears = 0;
    auto dlg = OpenWindow();
    dlg->show();
    // A control on a hidden page cannot take the focus, so its page is selected first.
    if (c.page >= 0) SelectTab(*dlg, c.page);
    QApplication::setActiveWindow(dlg.get());
    QWidget* focus = c.page < 0 ? dlg->Control(c.focus) : Control(*dlg->ConfigPage(c.page), c.focus);
    focus->setFocus();
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);

    // Sent to the focused control as the keyboard would do it. If the control ignores the key, Qt
    // passes it on to the parents up to the dialog, which is where Enter could close the window.
    QApplication::sendEvent(dlg->focusWidget(), &press);
    fakes.Settle();

    EXPECT_EQ(dlg->isVisible(), c.result < 0) << c.focus << " " << c.key;
    if (c.result >= 0) {
      EXPECT_EQ(dlg->result(), c.result);
    }
    EXPECT_EQ(fakes.console.clears, c.consoleClears);
  }
}

// A menu opened and closed with Escape leaves the menu bar active; the next
// Escape still closes the window, as it does without the menu.
TEST_F(MainWindowTest, EscapeAfterAMenuWasClosedClosesTheWindow) {
  UseMissingController();
  auto dlg = OpenWindow();
  dlg->show();
  QApplication::setActiveWindow(dlg.get());
  auto* menuBar = dlg->findChild<QMenuBar*>();
  // Activating a menu bar entry opens its popup, which the next line waits for.
  menuBar->setActiveAction(menuBar->actions().first());
  ASSERT_TRUE(WaitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
  QKeyEvent closeMenu(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(QApplication::activePopupWidget(), &closeMenu);
  ASSERT_TRUE(WaitUntil([] { return QApplication::activePopupWidget() == nullptr; }));

  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // The focus may still be on the menu bar or nowhere at all, so the key goes to the focused
  // widget if there is one and otherwise to the window.
  QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : dlg.get(), &escape);

  EXPECT_FALSE(dlg->isVisible());
}

// F5 and View > Refresh read the selected page again.
TEST_F(MainWindowTest, RefreshReadsTheSelectedPageAgain) {
  ControllerLine line;
  auto dlg = OpenWindow();
  SelectTab(*dlg, 1);
  FakeTimers& timers = fakes.timers.Of(dlg->ConfigPage(1));
  // Lets the page finish its first reading before the input changes, so "High" at the end can only
  // come from the refresh.
  timers.FireUntilStopped(CConfigPage::kRefreshTimer);
  line.Command("set mdi 1");
  QAction* refresh = nullptr;
  for (QAction* action : dlg->findChild<QMenuBar*>()->findChildren<QAction*>()) {
    if (action->text() == QStringLiteral("&Refresh")) refresh = action;
  }
  ASSERT_NE(refresh, nullptr);
  EXPECT_EQ(refresh->shortcut(), QKeySequence(Qt::Key_F5));

  refresh->trigger();
  fakes.Settle();
  timers.FireUntilStopped(CConfigPage::kRefreshTimer);

  EXPECT_EQ(TextOf(*dlg->ConfigPage(1), CDialogConfigTab2::kGpi1), QStringLiteral("High"));
}

TEST_F(MainWindowTest, FileQuitClosesWithControlQ) {
  UseMissingController();
  auto dlg = OpenWindow();
  dlg->show();
  QAction* quit = nullptr;
  for (QAction* action : dlg->findChild<QMenuBar*>()->findChildren<QAction*>()) {
    if (action->text() == QStringLiteral("&Quit")) quit = action;
  }
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));

  // Triggers the action directly; the shortcut is only compared above, not typed.
  quit->trigger();

  EXPECT_FALSE(dlg->isVisible());
}

TEST_F(MainWindowTest, BatteryEventsAlsoReachTheSystemEventList) {
  ControllerLine line;
  auto dlg = OpenWindow();

  line.Command("notify battery 5");

  auto* list = ControlAs<QListWidget>(*dlg->EventPage(), CDialogConfigTab7::kEventList);
  // One notification with the value 5 gives two entries, checked below in their order.
  ASSERT_TRUE(WaitUntil([&] { return list->count() == 2; }));
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("2021/3/9 8:5:3 Battery: Low Backup Battery"));
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("2021/3/9 8:5:3 Battery: Under Temperature"));
  // isHidden() looks at the button's own state. isVisible() would be false here in any case,
  // because the Battery page is not selected.
  ASSERT_TRUE(WaitUntil([&] { return !Control(*dlg->ConfigPage(4), CDialogConfigTab5::kClearButton)->isHidden(); }));
}

// While the controller thread waits out a silent controller, the window's
// event loop goes on turning: a repeating timer keeps firing meanwhile.
TEST_F(MainWindowTest, EventLoopKeepsTurningWhileTheControllerIsSilent) {
  ControllerLine line;
  auto dlg = OpenWindow();
  // Set after the window has opened, so that only the Save request meets the silence.
  line.Command("fault silent always");
  int turnsWhileWaiting = 0;
  QTimer turn;
  // Only ticks during a call count. Ten of them at 5 ms mean that the loop turned for some 50 ms
  // while the controller thread was waiting.
  QObject::connect(&turn, &QTimer::timeout, [&] { turnsWhileWaiting += fakes.worker.Idle() ? 0 : 1; });
  turn.start(5);

  // Clicks without settling, so that the next line can see the call still under way; Settle() then
  // waits it out.
  qobject_cast<QPushButton*>(dlg->Control(CKavrel_UtilityDlg::kSave))->click();
  EXPECT_FALSE(fakes.worker.Idle());
  fakes.Settle();

  EXPECT_GE(turnsWhileWaiting, 10);
  EXPECT_EQ(Status(*dlg), QStringLiteral("Update Flash Failed!!!"));
  EXPECT_EQ(qobject_cast<QLineEdit*>(dlg->Control(CKavrel_UtilityDlg::kReasonLine))->text(),
            QStringLiteral("no reply (RESULT_TIMEOUT)"));
}

// "Update" on the Battery page with a silent module: six reads of 2 s each
// queue on the controller thread; the window keeps answering while the first
// runs, and Escape then closes it without waiting for the others.
TEST_F(MainWindowTest, BatteryUpdateWithASilentModuleLeavesTheWindowAnswering) {
  ControllerLine line;
  auto dlg = OpenWindow();
  dlg->show();
  SelectTab(*dlg, 4);
  // Finishes the page's own reading first, so the requests counted from here on are those of
  // "Update".
  fakes.timers.Of(dlg->ConfigPage(4)).FireUntilStopped(CConfigPage::kRefreshTimer);
  line.Command("battery detach silent");
  const size_t requests = line.Requests();
  int turnsWhileWaiting = 0;
  QTimer turn;
  QObject::connect(&turn, &QTimer::timeout, [&] { turnsWhileWaiting += fakes.worker.Idle() ? 0 : 1; });
  turn.start(5);

  ControlAs<QPushButton>(*dlg->ConfigPage(4), CDialogConfigTab5::kSystemUpdate)->click();
  // Waits until the first read has reached the simulator, so that Escape falls into a read that is
  // really under way.
  ASSERT_TRUE(WaitUntil([&] { return line.Requests() >= requests + 1; }));
  ASSERT_TRUE(WaitUntil([&] { return turnsWhileWaiting >= 10; }));
  EXPECT_FALSE(fakes.worker.Idle());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(dlg.get(), &escape);
  EXPECT_FALSE(dlg->isVisible());
  // Destroys the window with reads still queued, which must neither block nor let them all run.
  dlg.reset();

  ASSERT_TRUE(WaitUntil([&] { return fakes.worker.Idle(); }));
  EXPECT_LE(line.Requests(), requests + 2);  // the read under way, perhaps the next: not all six
}

// Escape hides the window at once although a call waits on a silent
// controller; the link closes after that call, and nothing reaches the
// window once it is gone.
TEST_F(MainWindowTest, EscapeClosesAtOnceWhileACallWaitsOnASilentController) {
  ControllerLine line;
  auto dlg = OpenWindow();
  dlg->show();
  line.Command("fault silent always");
  qobject_cast<QPushButton*>(dlg->Control(CKavrel_UtilityDlg::kSave))->click();
  const int disconnects = g_disconnects;
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);

  QApplication::sendEvent(dlg.get(), &escape);

  EXPECT_FALSE(dlg->isVisible());
  // The worker is still busy after the window has gone from the screen, which shows that closing
  // did not wait for the call.
  EXPECT_FALSE(fakes.worker.Idle());
  dlg.reset();
  // The count rises only after the library has closed the link, and the worker gets there once the
  // pending call has timed out.
  ASSERT_TRUE(WaitUntil([&] { return fakes.worker.Idle() && g_disconnects == disconnects + 1; }));
}

// The library fails every call at once when the link is lost; the window
// says so, reconnects on its timer and reads the visible page again.
TEST_F(MainWindowTest, ALostLinkIsShownAndTheWindowReconnectsAndRefreshes) {
  ControllerLine line;
  auto dlg = OpenWindow();
  SelectTab(*dlg, 1);
  fakes.timers.Of(dlg->ConfigPage(1)).FireUntilStopped(CConfigPage::kRefreshTimer);
  ASSERT_TRUE(dlg->LinkUp());
  FakeTimers& windowTimers = fakes.timers.Of(&dlg->Logic());

  // Closes the library's link behind the window's back. The window learns of it from the next call
  // that fails, hence the click on "Get". This call also raises g_disconnects.
  Disconnect();
  ControlAs<QPushButton>(*dlg->ConfigPage(1), CDialogConfigTab2::kGpiGet)->click();
  fakes.Settle();

  EXPECT_FALSE(dlg->LinkUp());
  EXPECT_TRUE(Status(*dlg).startsWith(QStringLiteral("The controller is gone"))) << Status(*dlg).toStdString();
  EXPECT_EQ(TextOf(*dlg->ConfigPage(1), CDialogConfigTab2::kGpi1), QStringLiteral("?"));
  // The timer is fired by hand further down, so the test checks the real period here instead of
  // waiting for it.
  ASSERT_EQ(windowTimers.Period(CKavrel_UtilityDlg::kReconnectTimer), CKavrel_UtilityDlg::kReconnectMs);

  // Changed before the reconnect, so "High" at the end proves a new reading.
  line.Command("set mdi 1");
  ASSERT_TRUE(windowTimers.Fire(CKavrel_UtilityDlg::kReconnectTimer));

  EXPECT_TRUE(dlg->LinkUp());
  EXPECT_EQ(Status(*dlg), QString::fromLatin1(kVersionLine));
  EXPECT_FALSE(windowTimers.Running(CKavrel_UtilityDlg::kReconnectTimer));
  EXPECT_EQ(RefreshStarts(*dlg, 1), 2);
  fakes.timers.Of(dlg->ConfigPage(1)).FireUntilStopped(CConfigPage::kRefreshTimer);
  EXPECT_EQ(TextOf(*dlg->ConfigPage(1), CDialogConfigTab2::kGpi1), QStringLiteral("High"));
}

QString ReasonLine(const CKavrel_UtilityDlg& dlg) {
  return qobject_cast<QLineEdit*>(dlg.Control(CKavrel_UtilityDlg::kReasonLine))->text();
}

// Started while the controller is silent: the version line and the values of
// the page have "?", the selector no choice and its "Set" is disabled, and
// the status line keeps saying that the controller is silent, on every tab.
// When it answers again, the version line and the missed values come back.
TEST_F(MainWindowTest, WhatWasMissedWhileTheControllerWasSilentIsReadWhenItAnswers) {
  ControllerLine line;
  // Set before the window opens, so the version requests at start-up already go unanswered.
  line.Command("fault silent always");
  auto dlg = OpenWindow();
  EXPECT_EQ(Status(*dlg), QStringLiteral("DLL ver : 1.0, PCB : ?, MCU DTP : ?, MCU BL : ?"));
  SelectTab(*dlg, 2);
  CConfigPage& page = *dlg->ConfigPage(2);
  ASSERT_TRUE(fakes.timers.Of(&page).Fire(CConfigPage::kRefreshTimer));  // the voltage level, unanswered

  ASSERT_EQ(dlg->Link(), CKavrel_UtilityDlg::LinkState::kSilent);
  // Kept to compare with after the tab changes: selecting a tab otherwise clears the status line,
  // but this notice has to stay.
  const QString notice = Status(*dlg);
  EXPECT_TRUE(notice.startsWith(QStringLiteral("The controller stopped answering"))) << notice.toStdString();
  EXPECT_EQ(ReasonLine(*dlg), QStringLiteral("no reply (RESULT_TIMEOUT)"));
  EXPECT_EQ(TextOf(page, CDialogConfigTab3::kVoltageLevel), QStringLiteral("?"));
  // -1 is Qt's index for no choice. Together with the disabled "Set" it keeps a value that was not
  // read from being sent.
  EXPECT_EQ(page.SelectedIndex(CDialogConfigTab3::kVoltageLevelSelector), -1);
  EXPECT_FALSE(Control(page, CDialogConfigTab3::kVoltageLevelSet)->isEnabled());
  const size_t requests = line.Requests();
  // Goes to another tab and back, because selecting the current one again would signal nothing.
  for (int tab : {CKavrel_UtilityDlg::kEventPage, 2}) {
    SelectTab(*dlg, tab);
    EXPECT_EQ(Status(*dlg), notice) << tab;
  }
  EXPECT_EQ(line.Requests(), requests);  // a silent controller is only probed

  line.Command("fault clear");
  line.Command("set startup-shutdown 3");
  ASSERT_TRUE(fakes.timers.Of(&dlg->Logic()).Fire(CKavrel_UtilityDlg::kProbeTimer));

  EXPECT_EQ(dlg->Link(), CKavrel_UtilityDlg::LinkState::kAnswering);
  EXPECT_EQ(Status(*dlg), QString::fromLatin1(kVersionLine));
  // Checked before the page's own timer is fired again, so the level was read because the probe
  // was answered. The value 3 set above shows as this text and as index 3 in the selector. The
  // rest of the page follows with the refresh below.
  EXPECT_EQ(TextOf(page, CDialogConfigTab3::kVoltageLevel), QStringLiteral("12.5V  11.5V    25.0V   23.0V"));
  EXPECT_EQ(page.SelectedIndex(CDialogConfigTab3::kVoltageLevelSelector), 3);
  EXPECT_TRUE(Control(page, CDialogConfigTab3::kVoltageLevelSet)->isEnabled());
  fakes.timers.Of(&page).FireUntilStopped(CConfigPage::kRefreshTimer);
  EXPECT_EQ(TextOf(page, CDialogConfigTab3::kPowerType), QStringLiteral("9~36V(default)"));
}

// Values read before the controller stopped answering stay, dimmed, until it
// answers again and the page has read them anew.
TEST_F(MainWindowTest, ValuesReadBeforeASilenceAreDimmedUntilReadAgain) {
  using P = CDialogConfigTab6;
  ControllerLine line;
  auto dlg = OpenWindow();
  dlg->show();
  SelectTab(*dlg, 5);
  CConfigPage& page = *dlg->ConfigPage(5);
  fakes.timers.Of(&page).FireUntilStopped(CConfigPage::kRefreshTimer);
  ASSERT_EQ(TextOf(page, P::kPower2), QStringLiteral("Power on"));
  ASSERT_TRUE(Control(page, P::kPower2)->isEnabled());

  line.Command("fault silent always");
  // A single poll is enough: its unanswered read turns the link state to silent.
  ASSERT_TRUE(fakes.timers.Of(&page).Fire(CConfigPage::kPollTimer));
  ASSERT_EQ(dlg->Link(), CKavrel_UtilityDlg::LinkState::kSilent);
  EXPECT_EQ(TextOf(page, P::kPower2), QStringLiteral("Power on"));
  // Dimming is done by disabling the field; its text is kept.
  EXPECT_FALSE(Control(page, P::kPower2)->isEnabled());
  EXPECT_FALSE(Control(page, P::kLink1)->isEnabled());
  EXPECT_EQ(TextOf(page, P::kTotalOutput), QStringLiteral("?"));  // the read that went unanswered

  line.Command("fault clear");
  // Changes the value of kPower2 during the silence, so that "Power off" afterwards can only be a
  // new reading and not the text that was kept.
  line.Command("set poe-power 13");
  ASSERT_TRUE(fakes.timers.Of(&dlg->Logic()).Fire(CKavrel_UtilityDlg::kProbeTimer));

  EXPECT_EQ(TextOf(page, P::kPower2), QStringLiteral("Power off"));
  for (int field : {P::kPower2, P::kLink1, P::kOutput1, P::kTotalOutput})
    EXPECT_TRUE(Control(page, field)->isEnabled()) << field;
}

// "Set" while the controller is silent: the late request may still be
// carried out, so the message says so and the item is read back, at once
// and again when the controller is found answering.
TEST_F(MainWindowTest, ASettingThatTimedOutIsReadBackWhenTheControllerAnswers) {
  using C1 = CDialogConfigTab1;
  ControllerLine line;
  auto dlg = OpenWindow();
  CConfigPage& page = *dlg->ConfigPage(0);
  fakes.timers.Of(&page).FireUntilStopped(CConfigPage::kRefreshTimer);
  ASSERT_EQ(TextOf(page, C1::kWiFi), QStringLiteral("Enable"));
  auto* selector = ControlAs<QComboBox>(page, C1::kWiFiSelector);
  selector->setCurrentIndex(0);
  // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user, so
  // the test emits it to make the choice count as one.
  emit selector->activated(0);
  // Requests 1 and 2 stay unanswered, request 3 is the probe and gets its answer, and the item is
  // then read once more. All of this happens within the one Settle() below.
  line.Command("fault silent count 2");  // the setting and its read back

  ControlAs<QPushButton>(page, C1::kWiFiSet)->click();
  fakes.Settle();

  EXPECT_EQ(Status(*dlg), QStringLiteral("Set WiFi Control Failed!!!"));
  EXPECT_EQ(ReasonLine(*dlg), QStringLiteral("no reply (RESULT_TIMEOUT): the setting may or may not have been "
                                             "applied; it is read again as soon as the controller answers"));
  EXPECT_EQ(dlg->Link(), CKavrel_UtilityDlg::LinkState::kAnswering);  // the probe was answered
  EXPECT_EQ(line.Command("get wifi"), "8");  // disabled, powered
  // The simulator had carried out the setting although it did not reply, and the field shows that
  // state after the "Failed" status.
  EXPECT_EQ(TextOf(page, C1::kWiFi), QStringLiteral("Disable"));
}

TEST_F(MainWindowTest, AFailedReconnectTriesAgainLater) {
  UseMissingController();
  auto dlg = OpenWindow();
  FakeTimers& windowTimers = fakes.timers.Of(&dlg->Logic());
  ASSERT_TRUE(windowTimers.Running(CKavrel_UtilityDlg::kReconnectTimer));

  ASSERT_TRUE(windowTimers.Fire(CKavrel_UtilityDlg::kReconnectTimer));
  EXPECT_FALSE(dlg->LinkUp());
  // A failed attempt leaves the timer running for the next one and, as the next check shows,
  // brings up no second message box.
  EXPECT_TRUE(windowTimers.Running(CKavrel_UtilityDlg::kReconnectTimer));
  EXPECT_EQ(fakes.modals.messages.size(), 1u);

  // From here on a controller is present, so the next firing of the timer connects.
  ControllerLine line;
  ASSERT_TRUE(windowTimers.Fire(CKavrel_UtilityDlg::kReconnectTimer));
  EXPECT_TRUE(dlg->LinkUp());
  EXPECT_EQ(Status(*dlg), QString::fromLatin1(kVersionLine));
}

TEST_F(MainWindowTest, ClosingDisconnectsOnceAndNothingFollows) {
  // The window disconnects once on closing even if its link never opened.
  for (bool withController : {true, false}) {
    std::optional<ControllerLine> line;
    if (withController) line.emplace();
    else UseMissingController();
    auto dlg = OpenWindow();
    dlg->show();
    const int disconnects = g_disconnects;

    dlg.reset();
    ASSERT_TRUE(WaitUntil([&] { return fakes.worker.Idle() && g_disconnects == disconnects + 1; }));
    // Delivers whatever was still queued for the destroyed window, so that a late call or a second
    // Disconnect would show before the count is checked again.
    QApplication::processEvents();

    EXPECT_EQ(g_disconnects, disconnects + 1) << withController;
    if (line) {
      // What the window wrote before the link closed may still be in the terminal.
      ASSERT_TRUE(WaitUntil([&] { return !SimulatorOf(*line).InputPending(); }));
      // Counted only after the simulator has read all pending input; otherwise late requests of
      // the window would look like new ones.
      const size_t requests = line->Requests();
      int nMCUVersion = 0;
      // Asks the library itself: it must refuse the call as not connected and, by the count below,
      // send nothing.
      EXPECT_EQ(GetMCUVersion(&nMCUVersion), RESULT_NOT_CONNECTED);
      QApplication::processEvents();
      EXPECT_EQ(line->Requests(), requests);
    }
  }
}

}  // namespace
}  // namespace kavrel::test
