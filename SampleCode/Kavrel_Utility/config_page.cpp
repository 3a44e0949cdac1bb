#include "config_page.h"

#include <QPushButton>

#include "Kavrel.h"

using namespace kavrel::ui;

CConfigPage::CConfigPage(const PageContext& context, QWidget* parent) : Page(context, parent) {}

void CConfigPage::Declare(PageTables tables) {
  tables_ = std::move(tables);
  Build(tables_.layout);
  for (const SelectorItems& selector : tables_.selectors) {
    FillSelector(selector.selector, selector.items, selector.selected);
  }
  auto onClick = [this](int button, std::function<void()> handler) {
    if (auto* control = ControlAs<QPushButton>(button)) connect(control, &QPushButton::clicked, this, handler);
  };
  for (const Setting& setting : tables_.settings) onClick(setting.button, [this, &setting] { RunSetting(setting); });
  for (const ReadButton& button : tables_.readButtons) onClick(button.button, [this, read = button.read] { RunRead(read); });
  for (const ActionButton& button : tables_.actions) onClick(button.button, button.action);
}

void CConfigPage::StartRefresh() {
  if (TakeFirstShow()) StartSequence();
}

bool CConfigPage::TakeFirstShow() {
  if (m_nFirstShow == 1) return false;
  m_nFirstShow = 1;
  m_nRefreshStep = 0;
  return true;
}

void CConfigPage::StartSequence() { PageTimers().Start(kRefreshTimer, 0); }

void CConfigPage::OnTimer(int id) {
  if (id == kRefreshTimer) RefreshStepEvent();
  if (id == kPollTimer) PollEvent();
}

void CConfigPage::RefreshStepEvent() {
  PageTimers().Stop(kRefreshTimer);
  if (m_nRefreshStep < static_cast<unsigned>(ReadCount())) RunRead(static_cast<int>(m_nRefreshStep++));
  if (m_nRefreshStep < static_cast<unsigned>(ReadCount())) {
    PageTimers().Start(kRefreshTimer, tables_.timing.stepMs);
  } else {
    OnSequenceEnd();
  }
}

void CConfigPage::StartPolling(int firstPeriodMs) { PageTimers().Start(kPollTimer, firstPeriodMs); }

void CConfigPage::PollEvent() {
  PageTimers().Stop(kPollTimer);
  if (IsPageVisible()) Poll();
  PageTimers().Start(kPollTimer, tables_.timing.pollMs);
}

bool CConfigPage::RunRead(int index) {
  if (index < 0 || index >= ReadCount()) return false;
  const Read& read = tables_.reads[static_cast<size_t>(index)];
  if (read.custom) {
    read.custom();
    return true;
  }
  Values values{};
  const bool ok = read.query(values) == RESULT_OK;
  for (const Output& output : read.outputs) {
    SetText(output.field, ok ? output.text(values[static_cast<size_t>(output.value)]) : QString::fromUtf8(output.failure));
  }
  if (ok && read.onSuccess) read.onSuccess(values);
  return ok;
}

void CConfigPage::RunReads(const std::vector<int>& reads, int pauseMs) {
  for (size_t i = 0; i < reads.size(); ++i) {
    if (i > 0) services().clock.Sleep(pauseMs);
    RunRead(reads[i]);
  }
}

void CConfigPage::RunSetting(const Setting& setting) {
  std::vector<int> args;
  for (const Arg& arg : setting.send.args) args.push_back(arg.selector ? SelectedIndex(arg.selector) + arg.value : arg.value);
  if (setting.send.command(args) != RESULT_OK) {
    SetStatusText(QString::fromUtf8(setting.failure));
    return;
  }
  SetStatusText(QString::fromUtf8(setting.success));
  RunRead(setting.readAfter);
}
