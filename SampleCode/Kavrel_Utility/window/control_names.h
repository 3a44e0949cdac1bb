// SPDX-License-Identifier: MIT
// The names screen readers give a page's numbered controls, taken from the
// layout so that every backend names them alike:
// - a field after the label before it in its row ("Ignition"), a selector
//   after the same label with " to set" ("WiFi (CN3) to set"); a label that
//   stands in two groups of the page gets its group's title in brackets;
// - a button after its caption where the caption is the page's only one;
//   else with the title of its group when it serves the whole group ("Set
//   WiFi", "Set WWAN"), or with its group and its row's label ("Power On Port
//   2", "Set SIM Card WWAN 3");
// - a control with a name of its own in the layout (Cell::Named) keeps it.
#pragma once

#include <map>
#include <string>

#include "controls.h"

namespace kavrel::ui {

std::map<int, std::string> AccessibleNames(const Layout& layout);

}  // namespace kavrel::ui
