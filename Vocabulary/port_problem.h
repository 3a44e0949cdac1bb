// SPDX-License-Identifier: MIT
// Why Connect could not reach the controller, in words a user can act on. The
// library only says RESULT_NOT_CONNECTED; the front ends look at the port
// themselves afterwards to name the cause.
#pragma once

#include <string>

namespace kavrel::vocabulary {

// The service's control socket, tried first when KAVREL_SERIAL_PORT is unset.
constexpr const char* kServiceSocket = "/run/kavrel/kavreld.sock";
// The controller's serial device when KAVREL_SERIAL_PORT is unset.
constexpr const char* kDefaultDevice = "/dev/ttyS5";

enum class PortProblem {
  kNoSuchDevice,
  kNoPermission,
  kInUse,
  kServiceNotRunning,
  kOther,
};

struct PortDiagnosis {
  PortProblem problem;
  std::string path;    // the port looked at
  std::string reason;  // one line: the cause and what to do
};

// The port Connect opens: KAVREL_SERIAL_PORT when set, else the device.
std::string ConfiguredPort();

// Looks at the port after Connect failed and names the cause: a missing device,
// missing permission (with the dialout hint), another program holding it (named
// where /proc shows it), or a service socket nobody answers on.
PortDiagnosis DiagnosePort(const std::string& path);

// The name of a problem for JSON and logs: "no-such-device", "permission-denied",
// "in-use", "service-not-running", "link-failed".
const char* PortProblemName(PortProblem problem);

}  // namespace kavrel::vocabulary
