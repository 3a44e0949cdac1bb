// SPDX-License-Identifier: MIT
// One run of the tool: its options, the controller link (opened on first
// need, closed at the end) and the way failures are reported.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "output.h"
#include "port_rule.h"

namespace kavrelctl {

using Args = std::vector<std::string>;

// The options of the profile commands: export, diff and apply.
struct ProfileOptions {
  std::string output;  // export: the file to write instead of standard output
  bool check = false;  // apply: change nothing, report as diff does
  bool save = false;   // apply: write the controller's flash once every item succeeded
  bool skipAbsent = false;
  bool allowWatchdog = false;
  std::vector<std::string> overrides;  // ITEM[.INDEX].FIELD=VALUE
};

class Context {
 public:
  // A port given on the command line is named for the library before anything
  // connects.
  Context(bool json, const std::string& port, ProfileOptions profile = {});
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  bool json() const { return json_; }
  const ProfileOptions& profile() const { return profile_; }

  // Opens the link unless it is open: kExitOk, or kExitNoPort after naming
  // what is wrong with the port.
  int Connect();
  // Closes the link, so that a later Connect opens it anew.
  void Disconnect();
  // Closes and opens the link again, quietly: true when it is open.
  bool Reopen();
  // The port the link opens, by the port rule: --port, else KAVREL_SERIAL_PORT,
  // else kavreld's control socket, its read-only socket, or the device.
  std::string Port() const;

  // Each reports one line on standard error (and, with --json, an error
  // document on standard output) and returns the exit code.
  int UsageError(const std::string& message) const;
  // subject names what failed: "get gps", "set sim 2"; reason replaces the
  // result's usual meaning when given.
  int Failure(const std::string& subject, int result, const std::string& reason = "") const;
  // A setting that failed: on kavreld's read-only socket the refusal names
  // the group that gives the right to change settings.
  int SettingFailure(const std::string& subject, int result) const;
  // details holds the error's members beyond "message".
  int Report(int exitCode, const std::string& message, Json details = Json::object()) const;

 private:
  const kavrel::port_rule::PortChoice& Choice() const;

  bool json_;
  ProfileOptions profile_;
  bool connected_ = false;
  mutable std::optional<kavrel::port_rule::PortChoice> choice_;  // found on first need
};

}  // namespace kavrelctl
