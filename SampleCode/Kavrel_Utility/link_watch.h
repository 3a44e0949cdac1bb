// SPDX-License-Identifier: MIT
// How the controller link is, whatever the window system. Every call's result
// tells: a call without a reply is checked with a probe, and a failed probe
// means the controller is silent; a call that finds the port gone means the
// device (or the service) went away. While silent or gone the status line
// keeps saying so and the values shown are marked stale; when the controller
// answers again the visible page and the version line read what they missed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "services.h"

class CConfigPage;

namespace kavrel::ui {

// What opening the link found, gathered on the controller thread.
struct LinkReport {
  int result = 0;
  std::string versions;  // the controller's parts of the version line
  bool versionsMissed = false;
  std::string reason;  // why the port could not be opened, or that settings will be refused
  bool readOnly = false;
  std::string port;  // the port connected to
};

// What the system tells of the port, on the controller thread: opening it
// (Connect and the versions; with diagnose, why it failed) and who went
// missing once it is lost.
struct LinkPort {
  std::function<void(LinkReport& report, bool diagnose)> open;
  std::function<std::string(const std::string& port, int result)> diagnoseLoss;
};

// Connect and the versions, a failure told by the library's result text.
LinkPort LibraryLinkPort();

// What the watch needs from a main window.
struct LinkWindow {
  std::function<void(const std::string& text, const std::string& reason)> showStatus;
  std::function<std::string()> shownStatus;
  std::function<int()> selectedTab;
  std::function<CConfigPage*(int index)> page;
  std::function<void(const std::string& text, const std::string& reason)> messageBox;
};

class LinkWatch {
 public:
  enum class State { kAnswering, kSilent, kGone };
  static constexpr int kReconnectTimer = 1;
  static constexpr int kReconnectMs = 2000;
  static constexpr int kProbeTimer = 2;
  static constexpr int kProbeMs = 3000;
  static constexpr int kConfigPageCount = 6;

  // The timers are owner's; every call's completion is watched from now on.
  LinkWatch(const Services& services, const void* owner, LinkWindow window, LinkPort port);
  // Stops watching: the calls still to complete change nothing.
  ~LinkWatch();
  LinkWatch(const LinkWatch&) = delete;
  LinkWatch& operator=(const LinkWatch&) = delete;

  // Shows the library's version, opens the link and shows the controller's;
  // opened runs when the controller has answered, the link open or not.
  void Open(std::function<void()> opened);
  // The status text as the window sets it: emptied while the controller is
  // silent or gone, it says so.
  void SetStatus(const std::string& text, const std::string& reason);
  // A configuration page just selected reads what it missed, if it can.
  void PageSelected(CConfigPage& page);
  // Why a call failed, knowing the link: a read-only socket, a lost port.
  std::string Explain(int result) const;

  bool Up() const { return up_; }
  State Link() const { return state_; }

 private:
  void OnTimer(int id);
  void Opened(const LinkReport& report, bool first);
  void ShowVersionLine(const LinkReport& report);
  void OnCallCompleted(int result);
  // After a call got no reply: whether the controller still answers.
  void Probe();
  void EnterSilence();
  void LeaveSilence();
  void ReadVersionsAgain();
  void Lost(int result);
  void Reconnect();
  void MarkAllStale();
  CConfigPage* SelectedPage() const;
  // While the controller is silent or gone: what the status line says when
  // nothing else is to be said.
  std::string Notice() const;
  void ShowNotice();

  const Services& services_;
  LinkWindow window_;
  LinkPort port_;
  std::shared_ptr<void> lifetime_ = std::make_shared<char>();
  std::unique_ptr<Timers> timers_;
  std::string dllVersion_;
  std::string versionLine_;
  bool versionsMissed_ = false;
  bool readOnly_ = false;
  std::string linkReason_;
  std::string portPath_;
  std::string goneReason_;
  State state_ = State::kAnswering;
  bool probing_ = false;
  bool up_ = false;
  bool reconnecting_ = false;
};

}  // namespace kavrel::ui
