// SPDX-License-Identifier: MIT
#include "config_page.h"

#include "Kavrel.h"
#include "controller_worker.h"

using namespace kavrel::ui;

namespace {

// Results that say nothing about the controller's state: it did not answer.
bool Unanswered(int result) {
  return result == RESULT_TIMEOUT || result == RESULT_NOT_CONNECTED || result == RESULT_WRITE_FAILED;
}

// Added to a timeout only, where the command was written but no acknowledgement came back.
constexpr const char* kMayHaveApplied =
    "the setting may or may not have been applied; it is read again as soon as the controller answers";

}  // namespace

CConfigPage::CConfigPage(const PageContext& context) : Page(context) {}

// The tables move into the member first because the click handlers below keep references to its
// settings. Replacing or resizing tables_.settings afterwards would leave those references
// dangling.
void CConfigPage::Declare(PageTables tables) {
  tables_ = std::move(tables);
  m_readStates.assign(tables_.reads.size(), ReadState::kNotRun);
  Build(tables_.layout);
  std::set<int> readSelectors;
  for (const Read& read : tables_.reads) {
    for (const Output& output : read.outputs) {
      if (output.selector != 0) readSelectors.insert(output.selector);
    }
  }
  for (const SelectorItems& selector : tables_.selectors) {
    const bool read = readSelectors.count(selector.selector) != 0;
    // A selector that some read fills starts with nothing selected (-1), which keeps its setting
    // buttons disabled until a read or a person picks an item. The others start on their declared
    // item.
    FillSelector(selector.selector, selector.items, read ? -1 : selector.selected);
    Surface().OnChoose(selector.selector, [this, id = selector.selector] {
      // Marks the choice as the person's, so that SetSelectorsFrom leaves this selector alone from
      // now on.
      m_settledSelectors.insert(id);
      UpdateSettingButtons();
    });
  }
  for (const Setting& setting : tables_.settings) {
    OnClick(setting.button, [this, &setting](Finished done) { RunSetting(setting, std::move(done)); });
  }
  for (const ReadButton& button : tables_.readButtons) {
    OnClick(button.button, [this, read = button.read](Finished done) { RunRead(read, std::move(done)); });
  }
  for (const ActionButton& button : tables_.actions) OnClick(button.button, button.action);
  UpdateSettingButtons();
}

// A setting sends only items that someone chose or that the controller reported.
void CConfigPage::UpdateSettingButtons() {
  for (const Setting& setting : tables_.settings) {
    bool chosen = true;
    // An argument with selector 0 is a fixed value and never holds the button back.
    for (const Arg& arg : setting.send.args) chosen = chosen && (arg.selector == 0 || SelectedIndex(arg.selector) >= 0);
    EnableControl(setting.button, chosen);
  }
}

// A second click while the first one's work is under way would queue the same
// calls again behind a silent controller.
void CConfigPage::OnClick(int button, Step work) {
  // The button stays busy until the work calls its Finished, so a Step has to call it on every
  // path; otherwise later clicks are ignored.
  Surface().OnClick(button, [this, button, work = std::move(work)] {
    if (!m_busyButtons.insert(button).second) return;
    work([this, button](int) { m_busyButtons.erase(button); });
  });
}

void CConfigPage::StartRefresh() {
  if (TakeFirstShow()) StartSequence();
}

// With m_nFirstShow at 0 the refresh is still to come, so there is nothing to repeat. A hidden
// page is only rearmed and not refreshed here.
void CConfigPage::Reload(bool visible) {
  if (m_nFirstShow == 0) return;
  Rearm();
  if (visible) StartRefresh();
}

bool CConfigPage::SequenceRunning() const {
  return m_nFirstShow == 1 && m_nRefreshStep < static_cast<unsigned>(SequenceLength());
}

// A sequence under way reads the steps still ahead of it itself.
void CConfigPage::ReadAgain() {
  // With five reads and m_nRefreshStep at 2, only reads 0 and 1 are looked at. Outside a sequence
  // all of them are.
  const size_t ahead = SequenceRunning() ? m_nRefreshStep : m_readStates.size();
  std::vector<int> reads;
  for (size_t index = 0; index < ahead; ++index) {
    if (m_readStates[index] == ReadState::kMissed || m_readStates[index] == ReadState::kStale)
      reads.push_back(static_cast<int>(index));
  }
  m_uncheckedSettings.clear();
  m_bPollPaused = false;
  RunReads(reads, 0);
}

// Once only: a read that goes unanswered again waits for the controller to
// answer after a silence, so a silent battery module never makes a loop.
void CConfigPage::CheckTimedOutSettings() {
  std::vector<int> reads(m_uncheckedSettings.begin(), m_uncheckedSettings.end());
  // Emptied before the reads start, so a second call meanwhile does not queue them again.
  m_uncheckedSettings.clear();
  RunReads(reads, 0);
}

void CConfigPage::MarkValuesStale() {
  for (size_t index = 0; index < m_readStates.size(); ++index) {
    if (m_readStates[index] != ReadState::kCurrent) continue;
    m_readStates[index] = ReadState::kStale;
    for (const Output& output : tables_.reads[index].outputs) {
      // A field showing its failure text holds no value that could be out of date. One declared
      // kKeep has no such text and is marked regardless.
      if (output.failure == kKeep || Text(output.field) != output.failure)
        MarkStale(output.field, true);
    }
  }
}

bool CConfigPage::TakeFirstShow() {
  if (m_nFirstShow == 1) return false;
  m_nFirstShow = 1;
  m_nRefreshStep = 0;
  return true;
}

// Even the first step goes through the timer, so every step of the sequence starts in
// RefreshStepEvent.
void CConfigPage::StartSequence() { PageTimers().Start(kRefreshTimer, 0); }

void CConfigPage::OnTimer(int id) {
  if (id == kRefreshTimer) RefreshStepEvent();
  if (id == kPollTimer) PollEvent();
}

// A negative sequenceLength means all reads; otherwise it is capped at their number. With five
// reads, 3 gives 3 and 8 gives 5.
int CConfigPage::SequenceLength() const {
  const int reads = static_cast<int>(tables_.reads.size());
  return tables_.sequenceLength < 0 ? reads : std::min(tables_.sequenceLength, reads);
}

// The next step starts its period after the read has come back.
void CConfigPage::RefreshStepEvent() {
  PageTimers().Stop(kRefreshTimer);
  const auto count = static_cast<unsigned>(SequenceLength());
  if (m_nRefreshStep >= count) return;
  // The step is advanced before the read is posted, so the callback already sees the next one and,
  // after the last read, goes on to OnSequenceEnd.
  RunRead(static_cast<int>(m_nRefreshStep++), [this, count](int) {
    if (m_nRefreshStep < count) {
      PageTimers().Start(kRefreshTimer, tables_.timing.stepMs);
    } else {
      OnSequenceEnd();
    }
  });
}

void CConfigPage::StartPolling(int firstPeriodMs) { PageTimers().Start(kPollTimer, firstPeriodMs); }

// The timer starts again when the phase has come back, so polls never pile up
// behind a silent controller.
void CConfigPage::PollEvent() {
  PageTimers().Stop(kPollTimer);
  const auto& phases = tables_.polling.phases;
  // A hidden page sends nothing but keeps its timer going, so polling picks up once the page is
  // visible again.
  if (!IsPageVisible() || phases.empty()) {
    PageTimers().Start(kPollTimer, m_bPollPaused ? kProbeMs : tables_.polling.periodMs);
    return;
  }
  // The counter rotates through the phases: three of them run as 0, 1, 2, 0.
  const std::vector<int>& phase = phases[m_nPollCount++ % phases.size()];
  RunReads(phase, 0, [this](int result) {
    PollDone(result);
    PageTimers().Start(kPollTimer, m_bPollPaused ? kProbeMs : tables_.polling.periodMs);
  });
}

// A failed phase pauses the polling; the first phase that succeeds again
// resumes it.
void CConfigPage::PollDone(int result) { m_bPollPaused = result != RESULT_OK; }

void CConfigPage::Post(std::function<int()> call, std::function<void(int)> done) {
  services().worker.Post(Lifetime(), std::move(call), std::move(done));
}

// An index outside the table, such as -1, counts as a success, so a caller with nothing to read
// still gets its callback.
void CConfigPage::RunRead(int index, Finished then) {
  if (index < 0 || index >= static_cast<int>(tables_.reads.size())) {
    if (then) then(RESULT_OK);
    return;
  }
  const Read& read = tables_.reads[static_cast<size_t>(index)];
  // A custom read reports only its result; ShowRead is not called for it from here, so its read
  // state is not updated on this path.
  if (read.custom) {
    read.custom([then = std::move(then)](int result) {
      if (then) then(result);
    });
    return;
  }
  // Shared by both callbacks: the query fills the values and ShowRead takes them afterwards, when
  // this function has long returned.
  auto values = std::make_shared<Values>();
  Post([query = read.query, values] { return query(*values); },
       [this, index, values, then = std::move(then)](int result) {
         ShowRead(index, result, *values);
         if (then) then(result);
       });
}

// A field that keeps its text on failure keeps it as a stale value.
void CConfigPage::ShowRead(int index, int result, const Values& values) {
  const Read& read = tables_.reads[static_cast<size_t>(index)];
  const bool ok = result == RESULT_OK;
  // An error that the controller did answer with counts as current, so ReadAgain does not repeat
  // that read.
  m_readStates[static_cast<size_t>(index)] = Unanswered(result) ? ReadState::kMissed : ReadState::kCurrent;
  if (!Unanswered(result)) m_uncheckedSettings.erase(index);
  for (const Output& output : read.outputs) {
    if (ok) {
      SetText(output.field, output.text(values[static_cast<size_t>(output.value)]));
    } else if (output.failure != kKeep) {
      SetText(output.field, output.failure);
    }
    // An empty field is not marked, since it has no old value to show. A good read clears the
    // mark.
    MarkStale(output.field, !ok && output.failure == kKeep && !Text(output.field).empty());
  }
  if (!ok) return;
  // Selectors come before the buttons, because UpdateSettingButtons enables a button by what is
  // selected.
  SetSelectorsFrom(read, values);
  UpdateSettingButtons();
  if (read.onSuccess) read.onSuccess(values);
}

// A selector starts from what the controller reports, so a "Set" never sends
// an item nobody chose; from then on it keeps the person's choice.
void CConfigPage::SetSelectorsFrom(const Read& read, const Values& values) {
  for (const Output& output : read.outputs) {
    if (output.selector == 0 || m_settledSelectors.count(output.selector) != 0) continue;
    // With offset 1, a reported 3 selects item 2. A reported 0 gives -1 and is skipped, which
    // leaves the selector open for a later read.
    const int item = values[static_cast<size_t>(output.value)] - output.selectorOffset;
    if (item < 0 || item >= Surface().ItemCount(output.selector)) continue;
    Surface().SelectItem(output.selector, item);
    m_settledSelectors.insert(output.selector);
  }
}

void CConfigPage::RunReads(const std::vector<int>& reads, int pauseMs, Finished then) {
  RunSeries(std::make_shared<std::vector<int>>(reads), 0, pauseMs, RESULT_OK, std::move(then));
}

// Each read is started from the callback of the one before, so only one is under way at a time. A
// failure does not end the series; the first one is kept and handed to then, so OK, timeout, OK
// gives timeout.
void CConfigPage::RunSeries(std::shared_ptr<std::vector<int>> reads, size_t next, int pauseMs, int firstFailure,
                            Finished then) {
  if (next >= reads->size()) {
    if (then) then(firstFailure);
    return;
  }
  if (next > 0 && pauseMs > 0) {
    // The pause is posted to the worker ahead of the next read, so the page itself does not wait.
    Post(
        [&clock = services().clock, pauseMs] {
          clock.Sleep(pauseMs);
          return RESULT_OK;
        },
        {});
  }
  RunRead((*reads)[next], [this, reads, next, pauseMs, firstFailure, then = std::move(then)](int result) {
    RunSeries(reads, next + 1, pauseMs, firstFailure != RESULT_OK ? firstFailure : result, then);
  });
}

void CConfigPage::RunSetting(const Setting& setting, Finished done) {
  // The selections are taken at the click, so changing a selector while the call waits does not
  // alter what is sent. Item 2 with arg.value 1 sends 3.
  std::vector<int> args;
  for (const Arg& arg : setting.send.args)
    args.push_back(arg.selector ? SelectedIndex(arg.selector) + arg.value : arg.value);
  Post([command = setting.send.command, args] { return command(args); },
       [this, &setting, done = std::move(done)](int result) {
         if (result == RESULT_OK) {
           SetStatusText(setting.success);
           RunRead(setting.readAfter, done);
           return;
         }
         ReportFailure(setting.failure, result);
         if (result == RESULT_TIMEOUT) {
           // After a timeout the read shows what the controller now holds. If that goes unanswered
           // too, it is noted for CheckTimedOutSettings. The button's work still ends as a
           // timeout, even when the read succeeds.
           RunRead(setting.readAfter, [this, read = setting.readAfter, done](int readResult) {
             if (Unanswered(readResult)) m_uncheckedSettings.insert(read);
             done(RESULT_TIMEOUT);
           });
           return;
         }
         done(result);
       });
}

void CConfigPage::ReportFailure(const char* text, int result) {
  std::string reason = Explain(result);
  if (result == RESULT_TIMEOUT) reason += std::string(": ") + kMayHaveApplied;
  SetStatusText(text, reason);
}
