// SPDX-License-Identifier: MIT
#include "kavrel_utilitydlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "Kavrel.h"
#include "about_dlg.h"
#include "app_icon.h"
#include "controller_worker.h"
#include "dialog_units.h"
#include "dialogconfigtab1.h"
#include "dialogconfigtab2.h"
#include "dialogconfigtab3.h"
#include "dialogconfigtab4.h"
#include "dialogconfigtab5.h"
#include "dialogconfigtab6.h"
#include "dialogconfigtab7.h"
#include "main_window_logic.h"
#include "port_problem.h"
#include "port_rule.h"
#include "program.h"
#include "qt_page_surface.h"
#include "value_text.h"

using namespace kavrel::ui;

namespace {

// The window's template, in dialog units of its 8-point font: the window, its
// margin, the tab control's height and the row of the status line and the
// two buttons below it.
constexpr int kFontPoints = 8;
constexpr QSize kWindowDlu(480, 295);
constexpr QSize kMarginDlu(7, 7);
constexpr QSize kBottomRowDlu(62, 24);
constexpr QSize kSpacingDlu(6, 5);

// Connect, then the three firmware versions, in one go on the controller
// thread; when Connect fails, a look at the port says why (only when someone
// will read it: the quiet retries skip the look). A link on kavreld's
// read-only socket says so, for the line under the status line.
void OpenLink(LinkReport& report, bool diagnose) {
  report.result = Connect();
  const kavrel::port_rule::PortChoice port = kavrel::port_rule::FindPort();
  report.port = port.path;
  if (report.result != RESULT_OK) {
    if (diagnose) report.reason = kavrel::vocabulary::DiagnosePort(port.path).reason;
    return;
  }
  bool missed = false;
  report.versions = ControllerVersionsText(missed);
  report.versionsMissed = missed;
  report.readOnly = port.kind == kavrel::port_rule::PortKind::kReadOnlySocket;
  if (report.readOnly) report.reason = kavrel::vocabulary::ReadOnlyAdvice();
}

// Who is missing once the link is lost: the device, or kavreld.
std::string DiagnoseLoss(const std::string& port, int) { return kavrel::vocabulary::DiagnosePort(port).reason; }

template <typename PageClass>
std::unique_ptr<CConfigPage> MakePage(const PageContext& context) {
  return std::make_unique<PageClass>(context);
}

}  // namespace

CKavrel_UtilityDlg::CKavrel_UtilityDlg(const Services& services, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_services(services) {
  setWindowTitle(QString::fromLatin1(kProgramName));
  setWindowIcon(AppIcon());
  QFont dialogFont = font();
  dialogFont.setPointSize(kFontPoints);
  setFont(dialogFont);
  CreateControls();
  WatchLink();
  CreatePages();
  StartLink();
  connect(m_TabCtrl, &QTabWidget::currentChanged, this, &CKavrel_UtilityDlg::OnTabChanged);
  m_TabCtrl->setFocus();
  setFixedSize(WindowSize());
}

// The window goes at once: the calls not started are dropped, and the link
// closes on the controller thread after the call under way, if any. Removing
// the pages must not look like a change of tab.
CKavrel_UtilityDlg::~CKavrel_UtilityDlg() {
  m_TabCtrl->disconnect(this);
  m_link.reset();
  m_services.worker.Finish([] {
    Disconnect();
    return RESULT_OK;
  });
}

void CKavrel_UtilityDlg::CreateControls() {
  auto* menu = new QMenuBar(this);
  menu->installEventFilter(this);
  QAction* quit = menu->addMenu(tr("&File"))->addAction(tr("&Quit"));
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(quit, &QAction::triggered, this, &QDialog::close);
  QAction* refresh = menu->addMenu(tr("&View"))->addAction(tr("&Refresh"));
  refresh->setShortcut(QKeySequence(Qt::Key_F5));
  connect(refresh, &QAction::triggered, this, &CKavrel_UtilityDlg::OnRefresh);
  QAction* about = menu->addMenu(tr("&Help"))->addAction(tr("&About Kavrel_Utility..."));
  connect(about, &QAction::triggered, this, &CKavrel_UtilityDlg::OnAbout);

  m_TabCtrl = new QTabWidget;
  m_StatusLine = new QLineEdit;
  m_StatusLine->setReadOnly(true);
  m_ReasonLine = new QLineEdit;
  m_ReasonLine->setReadOnly(true);
  m_ReasonLine->setFrame(false);
  m_StatusLine->setAccessibleName(tr("Status"));
  m_ReasonLine->setAccessibleName(tr("Reason"));
  m_TabCtrl->setAccessibleName(tr("Pages"));
  auto* loadDefault = new QPushButton(tr("Load Default"));
  auto* save = new QPushButton(tr("Save"));
  const int buttonWidth = std::max(loadDefault->sizeHint().width(), save->sizeHint().width());
  for (QPushButton* button : {loadDefault, save}) {
    button->setAutoDefault(false);
    button->setMinimumWidth(buttonWidth);
  }
  m_controls.Add(kTabControl, m_TabCtrl);
  m_controls.Add(kStatusLine, m_StatusLine);
  m_controls.Add(kReasonLine, m_ReasonLine);
  m_controls.Add(kLoadDefault, loadDefault);
  m_controls.Add(kSave, save);
  OnClick(kLoadDefault, [this](std::function<void()> done) { OnLoadDefault(std::move(done)); });
  OnClick(kSave, [this](std::function<void()> done) { OnSave(std::move(done)); });

  const QSize margin = Dlu(kMarginDlu);
  const QSize spacing = Dlu(kSpacingDlu);
  const QSize bottomRow = Dlu(kBottomRowDlu);
  for (QPushButton* button : {loadDefault, save}) button->setFixedHeight(bottomRow.height());
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(spacing.width());
  auto* status = new QVBoxLayout;
  status->setSpacing(0);
  status->addWidget(m_StatusLine);
  status->addWidget(m_ReasonLine);
  bottom->addLayout(status, 1);
  bottom->addWidget(loadDefault);
  bottom->addWidget(save);
  auto* window = new QVBoxLayout(this);
  window->setContentsMargins(margin.width(), margin.height(), margin.width(), margin.height());
  window->setSpacing(spacing.height());
  window->setMenuBar(menu);
  window->addWidget(m_TabCtrl, 1);
  window->addLayout(bottom);
}

QSize CKavrel_UtilityDlg::Dlu(QSize dialogUnits) const {
  return DialogUnitsToPixels(fontMetrics(), dialogUnits.width(), dialogUnits.height());
}

// The template's size below the menu bar.
QSize CKavrel_UtilityDlg::WindowSize() const {
  return Dlu(kWindowDlu) + QSize(0, layout()->menuBar()->sizeHint().height());
}

// Each page initialises as it is created: before the link opens, the System
// Event page registers the callbacks so no event of the link is missed.
void CKavrel_UtilityDlg::CreatePages() {
  const PageContext context{m_services, this};
  using Factory = std::unique_ptr<CConfigPage> (*)(const PageContext&);
  const Factory factories[] = {MakePage<CDialogConfigTab1>, MakePage<CDialogConfigTab2>,
                               MakePage<CDialogConfigTab3>, MakePage<CDialogConfigTab4>,
                               MakePage<CDialogConfigTab5>, MakePage<CDialogConfigTab6>};
  for (size_t i = 0; i < m_configPages.size(); ++i) m_configPages[i] = factories[i](context);
  m_pTab7 = std::make_unique<CDialogConfigTab7>(context);
  for (int i = 0; i < kPageCount; ++i) m_TabCtrl->addTab(&QtSurfaceOf(*Page(i)), tr(kTabCaptions[i]));
  m_TabCtrl->setCurrentIndex(0);
}

// Made before the pages, which report through it.
void CKavrel_UtilityDlg::WatchLink() {
  LinkWindow window{[this](const std::string& text, const std::string& reason) {
                      ShowStatus(QString::fromStdString(text), QString::fromStdString(reason));
                    },
                    [this] { return StatusText(); }, [this] { return m_TabCtrl->currentIndex(); },
                    [this](int index) { return ConfigPage(index); },
                    [this](const std::string& text, const std::string& reason) {
                      MessageBox(QString::fromStdString(text), QString::fromStdString(reason));
                    }};
  m_link = std::make_unique<LinkWatch>(m_services, this, std::move(window), LinkPort{OpenLink, DiagnoseLoss});
}

// The library's version shows at once; the controller's once the link is
// open. Page 0 starts its refresh in either case.
void CKavrel_UtilityDlg::StartLink() {
  m_link->Open([this] { ConfigPage(0)->StartRefresh(); });
}

kavrel::ui::Page* CKavrel_UtilityDlg::Page(int index) const {
  if (index == kEventPage) return m_pTab7.get();
  return ConfigPage(index);
}

CConfigPage* CKavrel_UtilityDlg::ConfigPage(int index) const {
  if (index < 0 || index >= static_cast<int>(m_configPages.size())) return nullptr;
  return m_configPages[static_cast<size_t>(index)].get();
}

// While the controller is silent or gone, an emptied status line says so.
void CKavrel_UtilityDlg::SetStatusText(const std::string& text, const std::string& reason) {
  m_link->SetStatus(text, reason);
}

std::string CKavrel_UtilityDlg::StatusText() const { return Status().toStdString(); }

void CKavrel_UtilityDlg::ShowStatus(const QString& text, const QString& reason) {
  m_StatusLine->setText(text);
  m_ReasonLine->setText(reason);
  m_ReasonLine->setToolTip(reason);
  m_ReasonLine->setCursorPosition(0);
}

QString CKavrel_UtilityDlg::Status() const { return m_StatusLine->text(); }

std::string CKavrel_UtilityDlg::Explain(int result) const { return m_link->Explain(result); }

void CKavrel_UtilityDlg::OnRefresh() {
  if (CConfigPage* page = ConfigPage(m_TabCtrl->currentIndex())) page->Reload(true);
}

// The tab control has already shown the selected page; every page but the
// selected one is hidden, and a configuration page starts its refresh.
void CKavrel_UtilityDlg::OnTabChanged() {
  SetStatusText("", "");
  int selected = m_TabCtrl->currentIndex();
  if (selected < 0 || selected >= kPageCount) {
    selected = 0;
    m_TabCtrl->setCurrentIndex(selected);
  }
  for (int i = 0; i < kPageCount; ++i) QtSurfaceOf(*Page(i)).setVisible(i == selected);
  CConfigPage* page = ConfigPage(selected);
  if (!page) return;
  page->StartRefresh();
  m_link->PageSelected(*page);
}

void CKavrel_UtilityDlg::OnClick(int button, const std::function<void(std::function<void()> done)>& work) {
  connect(qobject_cast<QPushButton*>(Control(button)), &QPushButton::clicked, this, [this, button, work] {
    if (!m_busyButtons.insert(button).second) return;
    work([this, button] { m_busyButtons.erase(button); });
  });
}

ButtonTargets CKavrel_UtilityDlg::Targets() {
  return {[this](const std::string& text, const std::string& reason) {
            MessageBox(QString::fromStdString(text), QString::fromStdString(reason));
          },
          [this](const std::string& text, const std::string& reason) { SetStatusText(text, reason); },
          [this](int index) { return ConfigPage(index); }, [this] { return m_TabCtrl->currentIndex(); }};
}

void CKavrel_UtilityDlg::OnLoadDefault(std::function<void()> done) {
  RunLoadDefault(m_services, m_lifetime, Targets(), std::move(done));
}

void CKavrel_UtilityDlg::OnSave(std::function<void()> done) {
  RunSave(m_services, m_lifetime, Targets(), std::move(done));
}

void CKavrel_UtilityDlg::OnAbout() {
  CAboutDlg dlgAbout(this);
  m_services.modals.Run(dlgAbout);
}

// Enter on a button clicks it; anywhere else it does nothing, so typing a
// value and pressing Enter never closes the window.
void CKavrel_UtilityDlg::keyPressEvent(QKeyEvent* event) {
  const bool confirm = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!confirm || (event->modifiers() & ~Qt::KeypadModifier)) {
    QDialog::keyPressEvent(event);
    return;
  }
  if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
  event->accept();
}

// A menu closed with Escape leaves the menu bar in keyboard mode, where the
// next Escape would only end that mode: it closes the window as anywhere else.
bool CKavrel_UtilityDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && qobject_cast<QMenuBar*>(watched) && !QApplication::activePopupWidget() &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    reject();
  }
  return QDialog::eventFilter(watched, event);
}

void CKavrel_UtilityDlg::MessageBox(const QString& text, const QString& reason) {
  m_services.modals.MessageBox(this, text.toStdString(), reason.toStdString());
}
