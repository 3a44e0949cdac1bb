// SPDX-License-Identifier: MIT
// Why a program could not reach the controller, in words a user can act on.
// The library only says RESULT_NOT_CONNECTED; kavrelctl, the utility and
// kavreld look at the port the rule chose afterwards to name the cause.
#pragma once

#include <string>

#include "port_rule.h"

namespace kavrel::vocabulary {

enum class PortProblem {
  kNoSuchDevice,
  kNoPermission,
  kInUse,
  kServiceNotRunning,
  kReadOnly,
  kOther,
};

struct PortDiagnosis {
  PortProblem problem;
  std::string path;    // the port looked at
  std::string reason;  // one line: the cause and what to do
};

// Looks at the port after it could not be opened and names the cause, each
// in a sentence of its own: no device; no kavreld where one of its sockets
// (in places) should be; no permission (the group to join, taken from the
// file's own group); a device another program holds (named where /proc shows
// it); a socket left by a kavreld that is gone.
PortDiagnosis DiagnosePort(const std::string& path,
                           const port_rule::PortPlaces& places = port_rule::DefaultPlaces());

// Why a setting is refused on kavreld's read-only socket, and the remedy: the
// group of its control socket.
std::string ReadOnlyAdvice(const port_rule::PortPlaces& places = port_rule::DefaultPlaces());

// The name of a problem for JSON and logs: "no-such-device", "permission-denied",
// "in-use", "service-not-running", "read-only", "link-failed".
const char* PortProblemName(PortProblem problem);

}  // namespace kavrel::vocabulary
