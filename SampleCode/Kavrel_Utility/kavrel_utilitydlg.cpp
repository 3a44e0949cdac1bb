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
#include "dialog_units.h"
#include "port_problem.h"
#include "port_rule.h"
#include "program.h"
#include "qt_page_surface.h"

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
  m_logic = std::make_unique<MainWindowLogic>(m_services, *this, LinkPort{OpenLink, DiagnoseLoss});
  AddPages();
  m_logic->Start();
  connect(m_TabCtrl, &QTabWidget::currentChanged, this, [this] { m_logic->OnTabChanged(); });
  m_TabCtrl->setFocus();
  setFixedSize(WindowSize());
}

// The window goes at once: the calls not started are dropped, and the link
// closes on the controller thread after the call under way, if any. Removing
// the pages must not look like a change of tab.
CKavrel_UtilityDlg::~CKavrel_UtilityDlg() {
  m_TabCtrl->disconnect(this);
  m_logic.reset();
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
  connect(loadDefault, &QPushButton::clicked, this, [this] { m_logic->OnLoadDefault(); });
  connect(save, &QPushButton::clicked, this, [this] { m_logic->OnSave(); });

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

void CKavrel_UtilityDlg::AddPages() {
  for (int i = 0; i < kPageCount; ++i) m_TabCtrl->addTab(&QtSurfaceOf(*Page(i)), tr(kTabCaptions[i]));
}

void CKavrel_UtilityDlg::ShowStatus(const std::string& text, const std::string& reason) {
  m_StatusLine->setText(QString::fromStdString(text));
  m_ReasonLine->setText(QString::fromStdString(reason));
  m_ReasonLine->setToolTip(QString::fromStdString(reason));
  m_ReasonLine->setCursorPosition(0);
}

std::string CKavrel_UtilityDlg::ShownStatus() const { return m_StatusLine->text().toStdString(); }

int CKavrel_UtilityDlg::SelectedTab() const { return m_TabCtrl->currentIndex(); }

void CKavrel_UtilityDlg::SelectTab(int index) { m_TabCtrl->setCurrentIndex(index); }

// The tab control has already shown the selected page; the others are hidden.
void CKavrel_UtilityDlg::ShowPage(int index, bool shown) { QtSurfaceOf(*Page(index)).setVisible(shown); }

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
