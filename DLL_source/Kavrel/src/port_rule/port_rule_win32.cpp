// SPDX-License-Identifier: MIT
// The rule's places on Windows: no service, the controller's COM port.
#include <cstdlib>

#include "port_rule.h"

namespace kavrel::port_rule {

const PortPlaces& DefaultPlaces() {
  static const PortPlaces places{"", "", "COM6"};
  return places;
}

// Opening a COM port to look at it would take it from its user: the rule's
// choice is all there is to find.
PortChoice FindPort(const PortPlaces& places) {
  return ChoosePort([](const std::string&) { return 0; }, places);
}

void NamePort(const std::string& path) { ::_putenv_s(kPortVariable, path.c_str()); }

}  // namespace kavrel::port_rule
