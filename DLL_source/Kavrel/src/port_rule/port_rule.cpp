// SPDX-License-Identifier: MIT
#include "port_rule.h"

#include <cerrno>
#include <cstdlib>

namespace kavrel::port_rule {

namespace {

// The socket is closed to the user: kavreld runs, the user is not in its group.
bool Refused(int error) { return error == EACCES || error == EPERM; }

// Nothing answers there: no socket file, or nobody listening on it.
bool NobodyAnswers(int error) { return error == ENOENT || error == ECONNREFUSED || error == ENOTDIR; }

PortChoice Tried(PortKind kind, const std::string& path, const PortTry& tryPort) {
  return {kind, path, tryPort(path)};
}

}  // namespace

PortChoice ChoosePort(const PortTry& tryPort, const PortPlaces& places) {
  if (const std::string named = NamedPort(); !named.empty()) return Tried(PortKind::kNamed, named, tryPort);
  if (!places.controlSocket.empty()) {
    const PortChoice control = Tried(PortKind::kControlSocket, places.controlSocket, tryPort);
    if (Refused(control.error) && !places.readOnlySocket.empty()) {
      const PortChoice readOnly = Tried(PortKind::kReadOnlySocket, places.readOnlySocket, tryPort);
      return readOnly.error == 0 ? readOnly : control;
    }
    if (!NobodyAnswers(control.error)) return control;
  }
  return Tried(PortKind::kDevice, places.device, tryPort);
}

std::string NamedPort() {
  const char* name = std::getenv(kPortVariable);
  return name != nullptr ? name : "";
}

}  // namespace kavrel::port_rule
