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
#include "catalogue_read.h"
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
#include "result_texts.h"
#include "value_text.h"

using namespace kavrel::ui;

// What opening the link found, gathered on the controller thread.
struct LinkReport {
  int result = RESULT_NOT_CONNECTED;
  QString versions;  // the controller's parts of the version line
  bool versionsMissed = false;
  QString reason;    // why the port could not be opened, or that settings will be refused
  bool readOnly = false;
  std::string port;  // the port connected to
};

namespace {

// The window's template, in dialog units of its 8-point font: the window, its
// margin, the tab control's height and the row of the status line and the
// two buttons below it.
constexpr int kFontPoints = 8;
constexpr QSize kWindowDlu(480, 295);
constexpr QSize kMarginDlu(7, 7);
constexpr QSize kBottomRowDlu(62, 24);
constexpr QSize kSpacingDlu(6, 5);

void ReadVersions(LinkReport& report) {
  report.versionsMissed = false;
  report.versions = QString::fromStdString(ControllerVersionsText(report.versionsMissed));
}

// Connect, then the three firmware versions, in one go on the controller
// thread; when Connect fails, a look at the port says why (only when someone
// will read it: the quiet retries skip the look). A link on kavreld's
// read-only socket says so, for the line under the status line.
int OpenLink(LinkReport& report, bool diagnose) {
  report.result = Connect();
  const kavrel::port_rule::PortChoice port = kavrel::port_rule::FindPort();
  report.port = port.path;
  if (report.result != RESULT_OK) {
    if (!diagnose) return report.result;
    report.reason = QString::fromStdString(kavrel::vocabulary::DiagnosePort(port.path).reason);
    return report.result;
  }
  ReadVersions(report);
  report.readOnly = port.kind == kavrel::port_rule::PortKind::kReadOnlySocket;
  if (report.readOnly) report.reason = QString::fromStdString(kavrel::vocabulary::ReadOnlyAdvice());
  return report.result;
}

bool LinkGone(int result) { return result == RESULT_WRITE_FAILED || result == RESULT_NOT_CONNECTED; }

template <typename PageClass>
std::unique_ptr<CConfigPage> MakePage(const PageContext& context) {
  return std::make_unique<PageClass>(context);
}

}  // namespace

CKavrel_UtilityDlg::CKavrel_UtilityDlg(const Services& services, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_services(services),
      m_timers(services.timers.Create(this, [this](int id) { OnTimer(id); })) {
  setWindowTitle(QString::fromLatin1(kProgramName));
  setWindowIcon(AppIcon());
  QFont dialogFont = font();
  dialogFont.setPointSize(kFontPoints);
  setFont(dialogFont);
  CreateControls();
  CreatePages();
  StartLink();
  m_services.worker.WatchCompletions([this](int result) { OnCallCompleted(result); });
  connect(m_TabCtrl, &QTabWidget::currentChanged, this, &CKavrel_UtilityDlg::OnTabChanged);
  m_TabCtrl->setFocus();
  setFixedSize(WindowSize());
}

// The window goes at once: the calls not started are dropped, and the link
// closes on the controller thread after the call under way, if any. Removing
// the pages must not look like a change of tab.
CKavrel_UtilityDlg::~CKavrel_UtilityDlg() {
  m_TabCtrl->disconnect(this);
  m_services.worker.WatchCompletions({});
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

// The library's version shows at once; the controller's once the link is
// open. Page 0 starts its refresh in either case.
void CKavrel_UtilityDlg::StartLink() {
  m_strDllVersion = QString::fromStdString(DllVersionText());
  SetStatus(m_strDllVersion);
  auto report = std::make_shared<LinkReport>();
  m_services.worker.Post(
      m_lifetime, [report] { return OpenLink(*report, true); },
      [this, report](int) {
        LinkOpened(*report, true);
        ConfigPage(0)->StartRefresh();
      });
}

void CKavrel_UtilityDlg::LinkOpened(const LinkReport& report, bool first) {
  m_bLinkUp = report.result == RESULT_OK;
  if (m_bLinkUp) {
    m_linkState = LinkState::kAnswering;
    m_bReadOnly = report.readOnly;
    m_strLinkReason = report.reason;
    m_strPort = report.port;
    ShowVersionLine(report);
    return;
  }
  if (first) MessageBox(QStringLiteral("Connect to device failed!!!"), report.reason);
  m_timers->Start(kReconnectTimer, kReconnectMs);
}

void CKavrel_UtilityDlg::ShowVersionLine(const LinkReport& report) {
  m_strVersionLine = m_strDllVersion + report.versions;
  m_bVersionsMissed = report.versionsMissed;
  SetStatus(m_strVersionLine, m_strLinkReason);
}

void CKavrel_UtilityDlg::OnTimer(int id) {
  if (id == kReconnectTimer) Reconnect();
  if (id == kProbeTimer) {
    m_timers->Stop(kProbeTimer);
    Probe();
  }
}

// Every call's result tells how the controller is: a call that finds the port
// gone means the device vanished (or the service went away); a call without a
// reply is checked with a probe, since the battery module alone may be silent;
// a good reply after a silence means the controller answers again.
void CKavrel_UtilityDlg::OnCallCompleted(int result) {
  if (!m_bLinkUp) return;
  if (LinkGone(result)) {
    LinkLost(result);
  } else if (result == RESULT_OK && m_linkState == LinkState::kSilent) {
    LeaveSilence();
  } else if (result == RESULT_TIMEOUT && m_linkState == LinkState::kAnswering) {
    Probe();
  }
}

void CKavrel_UtilityDlg::Probe() {
  if (m_bProbing) return;
  m_bProbing = true;
  auto nMCUVersion = std::make_shared<Values>();
  m_services.worker.Post(
      m_lifetime, [nMCUVersion] { return AskItem("mcu-version")(*nMCUVersion); },
      [this](int result) {
        m_bProbing = false;
        CConfigPage* page = ConfigPage(m_TabCtrl->currentIndex());
        if (result == RESULT_OK && m_linkState == LinkState::kAnswering && page) page->CheckTimedOutSettings();
        if (result == RESULT_TIMEOUT && m_linkState == LinkState::kAnswering) EnterSilence();
        if (result != RESULT_OK && m_linkState == LinkState::kSilent) m_timers->Start(kProbeTimer, kProbeMs);
      });
}

// A message already shown stays, with its reason below: the notice follows
// when the status line is next cleared.
void CKavrel_UtilityDlg::EnterSilence() {
  m_linkState = LinkState::kSilent;
  for (const auto& page : m_configPages) page->MarkValuesStale();
  if (Status().isEmpty() || Status() == m_strVersionLine) ShowNotice();
}

// The visible page reads again what it missed or showed before the silence;
// the other pages do when they are next selected.
void CKavrel_UtilityDlg::LeaveSilence() {
  const bool noticeShown = Status() == Notice();
  m_linkState = LinkState::kAnswering;
  m_timers->Stop(kProbeTimer);
  if (noticeShown) SetStatus(QString());
  if (m_bVersionsMissed) ReadVersionsAgain();
  if (CConfigPage* page = ConfigPage(m_TabCtrl->currentIndex())) page->ReadAgain();
}

// The version line comes back where the status line is free or still shows
// the old one.
void CKavrel_UtilityDlg::ReadVersionsAgain() {
  auto report = std::make_shared<LinkReport>();
  m_services.worker.Post(
      m_lifetime,
      [report] {
        ReadVersions(*report);
        return RESULT_OK;
      },
      [this, report, shown = m_strVersionLine](int) {
        if (Status().isEmpty() || Status() == shown) {
          ShowVersionLine(*report);
        } else {
          m_strVersionLine = m_strDllVersion + report->versions;
          m_bVersionsMissed = report->versionsMissed;
        }
      });
}

// Says so, tries to reconnect every few seconds, and looks at the port for
// who is missing: the device, or kavreld.
void CKavrel_UtilityDlg::LinkLost(int result) {
  m_bLinkUp = false;
  m_linkState = LinkState::kGone;
  m_timers->Stop(kProbeTimer);
  m_goneReason = kavrel::vocabulary::DescribeResult(result);
  for (const auto& page : m_configPages) page->MarkValuesStale();
  ShowNotice();
  m_timers->Start(kReconnectTimer, kReconnectMs);
  auto reason = std::make_shared<std::string>();
  m_services.worker.Post(
      m_lifetime,
      [reason, port = m_strPort] {
        *reason = kavrel::vocabulary::DiagnosePort(port).reason;
        return RESULT_OK;
      },
      [this, reason](int) {
        if (m_linkState != LinkState::kGone) return;
        const bool noticeShown = Status() == Notice();
        m_goneReason = *reason;
        if (noticeShown) ShowNotice();
      });
}

QString CKavrel_UtilityDlg::Notice() const {
  switch (m_linkState) {
    case LinkState::kSilent:
      return QStringLiteral("The controller stopped answering; trying again every %1 s. Dimmed values are from before.")
          .arg(kProbeMs / 1000);
    case LinkState::kGone:
      return QStringLiteral("The controller is gone; reconnecting every %1 s. Dimmed values are from before.")
          .arg(kReconnectMs / 1000);
    case LinkState::kAnswering: break;
  }
  return {};
}

void CKavrel_UtilityDlg::ShowNotice() {
  const std::string reason =
      m_linkState == LinkState::kGone ? m_goneReason : kavrel::vocabulary::DescribeResult(RESULT_TIMEOUT);
  ShowStatus(Notice(), QString::fromStdString(reason));
}

// Back again: the version line returns and the visible page reads its values
// anew; the other pages read theirs when next selected.
void CKavrel_UtilityDlg::Reconnect() {
  m_timers->Stop(kReconnectTimer);
  if (m_bReconnecting) return;
  m_bReconnecting = true;
  auto report = std::make_shared<LinkReport>();
  m_services.worker.Post(
      m_lifetime,
      [report] {
        Disconnect();
        return OpenLink(*report, false);
      },
      [this, report](int) {
        m_bReconnecting = false;
        LinkOpened(*report, false);
        if (!m_bLinkUp) return;
        for (const auto& page : m_configPages) page->Reload(page.get() == ConfigPage(m_TabCtrl->currentIndex()));
      });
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
  SetStatus(QString::fromStdString(text), QString::fromStdString(reason));
}

std::string CKavrel_UtilityDlg::StatusText() const { return Status().toStdString(); }

void CKavrel_UtilityDlg::SetStatus(const QString& text, const QString& reason) {
  if (text.isEmpty() && m_linkState != LinkState::kAnswering) {
    ShowNotice();
    return;
  }
  ShowStatus(text, reason);
}

void CKavrel_UtilityDlg::ShowStatus(const QString& text, const QString& reason) {
  m_StatusLine->setText(text);
  m_ReasonLine->setText(reason);
  m_ReasonLine->setToolTip(reason);
  m_ReasonLine->setCursorPosition(0);
}

QString CKavrel_UtilityDlg::Status() const { return m_StatusLine->text(); }

// Settings refused on kavreld's read-only socket are kavreld's refusals; a
// lost link is named after the port's diagnosis.
std::string CKavrel_UtilityDlg::Explain(int result) const {
  if (m_bReadOnly && result == RESULT_FAILED) return "kavreld refused: " + m_strLinkReason.toStdString();
  if (m_linkState == LinkState::kGone && LinkGone(result)) return m_goneReason;
  return kavrel::vocabulary::DescribeResult(result);
}

void CKavrel_UtilityDlg::OnRefresh() {
  if (CConfigPage* page = ConfigPage(m_TabCtrl->currentIndex())) page->Reload(true);
}

// The tab control has already shown the selected page; every page but the
// selected one is hidden, and a configuration page starts its refresh.
void CKavrel_UtilityDlg::OnTabChanged() {
  SetStatus(QString());
  int selected = m_TabCtrl->currentIndex();
  if (selected < 0 || selected >= kPageCount) {
    selected = 0;
    m_TabCtrl->setCurrentIndex(selected);
  }
  for (int i = 0; i < kPageCount; ++i) QtSurfaceOf(*Page(i)).setVisible(i == selected);
  CConfigPage* page = ConfigPage(selected);
  if (!page) return;
  page->StartRefresh();
  if (m_linkState == LinkState::kAnswering) page->ReadAgain();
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
