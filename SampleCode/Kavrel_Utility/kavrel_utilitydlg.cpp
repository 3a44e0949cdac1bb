#include "kavrel_utilitydlg.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <algorithm>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Kavrel.h"
#include "about_dlg.h"
#include "app_icon.h"
#include "dialogconfigtab1.h"
#include "dialogconfigtab2.h"
#include "dialogconfigtab3.h"
#include "dialogconfigtab4.h"
#include "dialogconfigtab5.h"
#include "dialogconfigtab6.h"
#include "dialogconfigtab7.h"
#include "program.h"
#include "value_text.h"

using namespace kavrel::ui;

namespace {

constexpr const char* kTabCaptions[CKavrel_UtilityDlg::kPageCount] = {
    "Config 1", "Config 2", "Config 3", "G-Sensor", "Battery", "PoE", "System Event"};

// Pages that "Load Default" re-arms: the ones showing settings it changes.
constexpr int kRearmedPages[] = {0, 1, 2};

// The controller's parts of the version line.
struct VersionPart {
  const char* label;
  int (*query)(int* version);
  ValueText text;
};

const VersionPart kVersionParts[] = {
    {"PCB : ", GetHWVersion, Letter()},
    {"MCU DTP : ", GetDTPVersion, Format("%d")},
    {"MCU BL : ", GetBLVersion, Format("%d")},
};

QString VersionPartText(const VersionPart& part) {
  int nVersion = 0;
  const bool ok = part.query(&nVersion) == RESULT_OK;
  return QString::fromLatin1(part.label) + (ok ? part.text(nVersion) : QString::fromLatin1(kReadFailed));
}

template <typename PageClass>
std::unique_ptr<CConfigPage> MakePage(const PageContext& context, QWidget* parent) {
  return std::make_unique<PageClass>(context, parent);
}

}  // namespace

CKavrel_UtilityDlg::CKavrel_UtilityDlg(const Services& services, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_services(services) {
  setWindowTitle(QString::fromLatin1(kProgramName));
  setWindowIcon(AppIcon());
  CreateControls();
  CreatePages();
  ShowVersions();
  ConfigPage(0)->StartRefresh();
  connect(m_TabCtrl, &QTabWidget::currentChanged, this, &CKavrel_UtilityDlg::OnTabChanged);
  m_TabCtrl->setFocus();
  // Sized once for the largest page; rows that pages hide keep their place.
  setFixedSize(sizeHint());
}

// The pages go after the link has closed; removing them must not look like a
// change of tab.
CKavrel_UtilityDlg::~CKavrel_UtilityDlg() {
  m_TabCtrl->disconnect(this);
  Disconnect();
}

void CKavrel_UtilityDlg::CreateControls() {
  auto* menu = new QMenuBar(this);
  QAction* about = menu->addMenu(tr("&Help"))->addAction(tr("&About Kavrel_Utility..."));
  connect(about, &QAction::triggered, this, &CKavrel_UtilityDlg::OnAbout);

  m_TabCtrl = new QTabWidget;
  m_StatusLine = new QLineEdit;
  m_StatusLine->setReadOnly(true);
  auto* loadDefault = new QPushButton(tr("Load Default"));
  auto* save = new QPushButton(tr("Save"));
  const int buttonWidth = std::max(loadDefault->sizeHint().width(), save->sizeHint().width());
  for (QPushButton* button : {loadDefault, save}) {
    button->setAutoDefault(false);
    button->setMinimumWidth(buttonWidth);
  }
  m_controls.Add(kTabControl, m_TabCtrl);
  m_controls.Add(kStatusLine, m_StatusLine);
  m_controls.Add(kLoadDefault, loadDefault);
  m_controls.Add(kSave, save);
  connect(loadDefault, &QPushButton::clicked, this, &CKavrel_UtilityDlg::OnLoadDefault);
  connect(save, &QPushButton::clicked, this, &CKavrel_UtilityDlg::OnSave);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_StatusLine, 1);
  bottom->addWidget(loadDefault);
  bottom->addWidget(save);
  auto* window = new QVBoxLayout(this);
  window->setMenuBar(menu);
  window->addWidget(m_TabCtrl);
  window->addLayout(bottom);
}

// Each page initialises as it is created: before the link opens, the System
// Event page registers the callbacks so no event of the link is missed.
void CKavrel_UtilityDlg::CreatePages() {
  const PageContext context{m_services, this};
  using Factory = std::unique_ptr<CConfigPage> (*)(const PageContext&, QWidget*);
  const Factory factories[] = {MakePage<CDialogConfigTab1>, MakePage<CDialogConfigTab2>,
                               MakePage<CDialogConfigTab3>, MakePage<CDialogConfigTab4>,
                               MakePage<CDialogConfigTab5>, MakePage<CDialogConfigTab6>};
  for (size_t i = 0; i < m_configPages.size(); ++i) m_configPages[i] = factories[i](context, m_TabCtrl);
  m_pTab7 = std::make_unique<CDialogConfigTab7>(context, m_TabCtrl);
  for (int i = 0; i < kPageCount; ++i) m_TabCtrl->addTab(Page(i), tr(kTabCaptions[i]));
  m_TabCtrl->setCurrentIndex(0);
}

void CKavrel_UtilityDlg::ShowVersions() {
  int nMajorVersion = 0;
  int nMinorVersion = 0;
  Get_DLL_Version(&nMajorVersion, &nMinorVersion);
  const QString strDllVersion = QString::asprintf("DLL ver : %d.%d", nMajorVersion, nMinorVersion);
  SetStatusText(strDllVersion);
  if (Connect() != RESULT_OK) {
    MessageBox(QStringLiteral("Connect to device failed!!!"));
    return;
  }
  QString strOtherVersion = strDllVersion;
  for (const VersionPart& part : kVersionParts) strOtherVersion += QStringLiteral(", ") + VersionPartText(part);
  SetStatusText(strOtherVersion);
}

QWidget* CKavrel_UtilityDlg::Page(int index) const {
  if (index == kEventPage) return m_pTab7.get();
  return ConfigPage(index);
}

CConfigPage* CKavrel_UtilityDlg::ConfigPage(int index) const {
  if (index < 0 || index >= static_cast<int>(m_configPages.size())) return nullptr;
  return m_configPages[static_cast<size_t>(index)].get();
}

void CKavrel_UtilityDlg::SetStatusText(const QString& text) { m_StatusLine->setText(text); }

// The tab control has already shown the selected page; every page but the
// selected one is hidden, and a configuration page starts its refresh.
void CKavrel_UtilityDlg::OnTabChanged() {
  SetStatusText(QString());
  int selected = m_TabCtrl->currentIndex();
  if (selected < 0 || selected >= kPageCount) {
    selected = 0;
    m_TabCtrl->setCurrentIndex(selected);
  }
  for (int i = 0; i < kPageCount; ++i) Page(i)->setVisible(i == selected);
  if (CConfigPage* page = ConfigPage(selected)) page->StartRefresh();
}

void CKavrel_UtilityDlg::OnLoadDefault() {
  if (SetLoadDefault() != RESULT_OK) {
    MessageBox(QStringLiteral("Load default failed!!!"));
    return;
  }
  MessageBox(QStringLiteral("Load default success."));
  for (int index : kRearmedPages) ConfigPage(index)->Rearm();
  const int selected = m_TabCtrl->currentIndex();
  for (int index : kRearmedPages) {
    if (index == selected) ConfigPage(index)->StartRefresh();
  }
}

void CKavrel_UtilityDlg::OnSave() {
  m_services.console.Clear();
  SetStatusText(SetFlashUpdate() == RESULT_OK ? QStringLiteral("Update Flash Success.")
                                              : QStringLiteral("Update Flash Failed!!!"));
}

void CKavrel_UtilityDlg::OnAbout() {
  CAboutDlg dlgAbout(this);
  m_services.modals.Run(dlgAbout);
}

void CKavrel_UtilityDlg::keyPressEvent(QKeyEvent* event) {
  const bool confirm = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!confirm || (event->modifiers() & ~Qt::KeypadModifier)) {
    QDialog::keyPressEvent(event);
    return;
  }
  if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
    button->click();
  } else {
    accept();
  }
}

void CKavrel_UtilityDlg::MessageBox(const QString& text) { m_services.modals.MessageBox(this, text); }
