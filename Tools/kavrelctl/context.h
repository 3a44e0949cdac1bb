// SPDX-License-Identifier: MIT
// One run of the tool: its options, the controller link (opened on first
// need, closed at the end) and the way failures are reported.
#pragma once

#include <string>
#include <vector>

#include "output.h"

namespace kavrelctl {

using Args = std::vector<std::string>;

class Context {
 public:
  Context(bool json, std::string port) : json_(json), port_(std::move(port)) {}
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  bool json() const { return json_; }

  // Opens the link unless it is open: kExitOk, or kExitNoPort after naming
  // what is wrong with the port.
  int Connect();
  // Closes the link, so that a later Connect opens it anew.
  void Disconnect();
  // Closes and opens the link again, quietly: true when it is open.
  bool Reopen();
  // True when --port or KAVREL_SERIAL_PORT names the port.
  bool PortNamed() const;
  // The port the link opens: --port, else KAVREL_SERIAL_PORT, else the device.
  std::string Port() const;

  // Each reports one line on standard error (and, with --json, an error
  // document on standard output) and returns the exit code.
  int UsageError(const std::string& message) const;
  // subject names what failed: "get gps", "set sim 2"; reason replaces the
  // result's usual meaning when given.
  int Failure(const std::string& subject, int result, const std::string& reason = "") const;
  // details holds the error's members beyond "message".
  int Report(int exitCode, const std::string& message, Json details = Json::object()) const;

 private:
  bool json_;
  std::string port_;
  bool connected_ = false;
};

}  // namespace kavrelctl
