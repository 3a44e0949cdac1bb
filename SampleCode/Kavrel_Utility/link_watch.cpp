// SPDX-License-Identifier: MIT
#include "link_watch.h"

#include "Kavrel.h"
#include "catalogue_read.h"
#include "config_page.h"
#include "controller_worker.h"
#include "main_window_logic.h"
#include "result_texts.h"

namespace kavrel::ui {

namespace {

bool LinkGone(int result) { return result == RESULT_WRITE_FAILED || result == RESULT_NOT_CONNECTED; }

void ReadVersions(LinkReport& report) {
  report.versionsMissed = false;
  report.versions = ControllerVersionsText(report.versionsMissed);
}

}  // namespace

LinkPort LibraryLinkPort() {
  return {[](LinkReport& report, bool diagnose) {
            report.result = Connect();
            if (report.result == RESULT_OK) {
              ReadVersions(report);
            } else if (diagnose) {
              report.reason = vocabulary::DescribeResult(report.result);
            }
          },
          [](const std::string&, int result) { return vocabulary::DescribeResult(result); }};
}

LinkWatch::LinkWatch(const Services& services, const void* owner, LinkWindow window, LinkPort port)
    : services_(services),
      window_(std::move(window)),
      port_(std::move(port)),
      timers_(services.timers.Create(owner, [this](int id) { OnTimer(id); })) {
  services_.worker.WatchCompletions([this](int result) { OnCallCompleted(result); });
}

LinkWatch::~LinkWatch() { services_.worker.WatchCompletions({}); }

void LinkWatch::Open(std::function<void()> opened) {
  dllVersion_ = DllVersionText();
  SetStatus(dllVersion_, "");
  auto report = std::make_shared<LinkReport>();
  services_.worker.Post(
      lifetime_,
      [report, open = port_.open] {
        open(*report, true);
        return report->result;
      },
      [this, report, opened = std::move(opened)](int) {
        Opened(*report, true);
        opened();
      });
}

void LinkWatch::Opened(const LinkReport& report, bool first) {
  up_ = report.result == RESULT_OK;
  if (up_) {
    state_ = State::kAnswering;
    readOnly_ = report.readOnly;
    linkReason_ = report.reason;
    portPath_ = report.port;
    ShowVersionLine(report);
    return;
  }
  if (first) window_.messageBox("Connect to device failed!!!", report.reason);
  timers_->Start(kReconnectTimer, kReconnectMs);
}

void LinkWatch::ShowVersionLine(const LinkReport& report) {
  versionLine_ = dllVersion_ + report.versions;
  versionsMissed_ = report.versionsMissed;
  SetStatus(versionLine_, linkReason_);
}

void LinkWatch::OnTimer(int id) {
  if (id == kReconnectTimer) Reconnect();
  if (id == kProbeTimer) {
    timers_->Stop(kProbeTimer);
    Probe();
  }
}

// The battery module alone may be silent, so a call without a reply is
// checked with a probe of the controller itself.
void LinkWatch::OnCallCompleted(int result) {
  if (!up_) return;
  if (LinkGone(result)) {
    Lost(result);
  } else if (result == RESULT_OK && state_ == State::kSilent) {
    LeaveSilence();
  } else if (result == RESULT_TIMEOUT && state_ == State::kAnswering) {
    Probe();
  }
}

void LinkWatch::Probe() {
  if (probing_) return;
  probing_ = true;
  auto nMCUVersion = std::make_shared<Values>();
  services_.worker.Post(
      lifetime_, [nMCUVersion] { return AskItem("mcu-version")(*nMCUVersion); },
      [this](int result) {
        probing_ = false;
        CConfigPage* page = SelectedPage();
        if (result == RESULT_OK && state_ == State::kAnswering && page) page->CheckTimedOutSettings();
        if (result == RESULT_TIMEOUT && state_ == State::kAnswering) EnterSilence();
        if (result != RESULT_OK && state_ == State::kSilent) timers_->Start(kProbeTimer, kProbeMs);
      });
}

// A message already shown stays, with its reason below: the notice follows
// when the status line is next cleared.
void LinkWatch::EnterSilence() {
  state_ = State::kSilent;
  MarkAllStale();
  const std::string shown = window_.shownStatus();
  if (shown.empty() || shown == versionLine_) ShowNotice();
}

// The visible page reads again what it missed or showed before the silence;
// the other pages do when they are next selected.
void LinkWatch::LeaveSilence() {
  const bool noticeShown = window_.shownStatus() == Notice();
  state_ = State::kAnswering;
  timers_->Stop(kProbeTimer);
  if (noticeShown) SetStatus("", "");
  if (versionsMissed_) ReadVersionsAgain();
  if (CConfigPage* page = SelectedPage()) page->ReadAgain();
}

// The version line comes back where the status line is free or still shows
// the old one.
void LinkWatch::ReadVersionsAgain() {
  auto report = std::make_shared<LinkReport>();
  services_.worker.Post(
      lifetime_,
      [report] {
        ReadVersions(*report);
        return RESULT_OK;
      },
      [this, report, shown = versionLine_](int) {
        const std::string now = window_.shownStatus();
        if (now.empty() || now == shown) {
          ShowVersionLine(*report);
        } else {
          versionLine_ = dllVersion_ + report->versions;
          versionsMissed_ = report->versionsMissed;
        }
      });
}

// Says so, tries to reconnect every few seconds, and asks the port who is
// missing: the device, or the service.
void LinkWatch::Lost(int result) {
  up_ = false;
  state_ = State::kGone;
  timers_->Stop(kProbeTimer);
  goneReason_ = vocabulary::DescribeResult(result);
  MarkAllStale();
  ShowNotice();
  timers_->Start(kReconnectTimer, kReconnectMs);
  auto reason = std::make_shared<std::string>();
  services_.worker.Post(
      lifetime_,
      [reason, diagnose = port_.diagnoseLoss, path = portPath_, result] {
        *reason = diagnose(path, result);
        return RESULT_OK;
      },
      [this, reason](int) {
        if (state_ != State::kGone) return;
        const bool noticeShown = window_.shownStatus() == Notice();
        goneReason_ = *reason;
        if (noticeShown) ShowNotice();
      });
}

// Back again: the version line returns and the visible page reads its values
// anew; the other pages read theirs when next selected.
void LinkWatch::Reconnect() {
  timers_->Stop(kReconnectTimer);
  if (reconnecting_) return;
  reconnecting_ = true;
  auto report = std::make_shared<LinkReport>();
  services_.worker.Post(
      lifetime_,
      [report, open = port_.open] {
        Disconnect();
        open(*report, false);
        return report->result;
      },
      [this, report](int) {
        reconnecting_ = false;
        Opened(*report, false);
        if (!up_) return;
        CConfigPage* selected = SelectedPage();
        for (int index = 0; index < kConfigPageCount; ++index) {
          CConfigPage* page = window_.page(index);
          page->Reload(page == selected);
        }
      });
}

void LinkWatch::MarkAllStale() {
  for (int index = 0; index < kConfigPageCount; ++index) window_.page(index)->MarkValuesStale();
}

CConfigPage* LinkWatch::SelectedPage() const { return window_.page(window_.selectedTab()); }

std::string LinkWatch::Notice() const {
  switch (state_) {
    case State::kSilent:
      return "The controller stopped answering; trying again every " + std::to_string(kProbeMs / 1000) +
             " s. Dimmed values are from before.";
    case State::kGone:
      return "The controller is gone; reconnecting every " + std::to_string(kReconnectMs / 1000) +
             " s. Dimmed values are from before.";
    case State::kAnswering: break;
  }
  return {};
}

void LinkWatch::ShowNotice() {
  const std::string reason = state_ == State::kGone ? goneReason_ : vocabulary::DescribeResult(RESULT_TIMEOUT);
  window_.showStatus(Notice(), reason);
}

void LinkWatch::SetStatus(const std::string& text, const std::string& reason) {
  if (text.empty() && state_ != State::kAnswering) {
    ShowNotice();
    return;
  }
  window_.showStatus(text, reason);
}

void LinkWatch::PageSelected(CConfigPage& page) {
  if (state_ == State::kAnswering) page.ReadAgain();
}

// Settings refused on kavreld's read-only socket are kavreld's refusals.
std::string LinkWatch::Explain(int result) const {
  if (readOnly_ && result == RESULT_FAILED) return "kavreld refused: " + linkReason_;
  if (state_ == State::kGone && LinkGone(result)) return goneReason_;
  return vocabulary::DescribeResult(result);
}

}  // namespace kavrel::ui
