// SPDX-License-Identifier: MIT
// The settings profiles of a directory (/etc/kavrel/profile.d/*.json),
// enforced at start, on reload and when the controller's device returns. Each
// is applied by kavrelctl apply (the kavrelctl beside kavreld), a client of kavreld's own control socket like
// any other, so it goes through the same arbitration and follows the same
// rules as a user's apply: checked whole first, only what differs set, and
// what it changed restored when a setting fails. Profiles run one after the
// other in the order of their names; what each changed is logged item by item
// with structured fields.
#pragma once

#include <systemd/sd-event.h>

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <string>

namespace kavreld {

struct ProfileSettings {
  std::string directory;
  std::string socket;          // kavreld's control socket
  bool allowWatchdog = false;  // a profile may enable the watchdog
};

class ProfileEnforcer {
 public:
  explicit ProfileEnforcer(sd_event* loop);
  ~ProfileEnforcer();
  ProfileEnforcer(const ProfileEnforcer&) = delete;
  ProfileEnforcer& operator=(const ProfileEnforcer&) = delete;

  // Settings for the runs that start from now on.
  void SetSettings(ProfileSettings settings) { settings_ = std::move(settings); }
  // Applies every profile of the directory; asked while a run is going on, it
  // runs once more after it. occasion: "start", "reload", "controller back".
  void Enforce(const std::string& occasion);

  // How long one apply may take before it is killed: the library's time-outs
  // bound each transaction, this bounds a controller that answers slowly.
  static constexpr uint64_t kApplyTimeLimitUsec = 300000000;

 private:
  struct Run {
    std::string profile;
    pid_t pid = -1;
    int output = -1;  // kavrelctl's standard output (the JSON report) and error (its lines)
    int errors = -1;
    sd_event_source* exit = nullptr;
    sd_event_source* limit = nullptr;
  };

  void StartNext();
  void Finish(int exitCode);
  void EndRun();
  static int OnExit(sd_event_source* source, const siginfo_t* info, void* self);
  static int OnTimeLimit(sd_event_source* source, uint64_t usec, void* self);

  sd_event* loop_;
  ProfileSettings settings_;
  std::deque<std::string> waiting_;  // profiles of this round still to apply
  std::string occasion_;
  bool again_ = false;
  Run run_;
};

}  // namespace kavreld
