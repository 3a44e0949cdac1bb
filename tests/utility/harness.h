// SPDX-License-Identifier: MIT
// The utility's Qt tests: the in-process simulator on a pseudo-terminal,
// named to the library through KAVREL_SERIAL_PORT, and a page's Qt widgets
// as a person or a screen reader meets them.
#pragma once

#include <QString>
#include <QWidget>

#include "controller_line.h"
#include "page.h"
#include "page_backend.h"
#include "qt_page_surface.h"
#include "simulator.h"

namespace kavrel::test {

struct ControllerLine::FarEnd {
  sim::Simulator simulator;
};

inline sim::Simulator& SimulatorOf(ControllerLine& line) { return line.farEnd().simulator; }

// Points the library's port at a device that does not exist.
void UseMissingController();

inline QWidget& Widget(const ui::Page& page) { return ui::QtSurfaceOf(page); }
inline QWidget* Control(const ui::Page& page, int id) { return ui::QtSurfaceOf(page).Control(id); }
template <typename T>
T* ControlAs(const ui::Page& page, int id) {
  return qobject_cast<T*>(Control(page, id));
}
// A page's text as Qt shows it.
inline QString TextOf(const ui::Page& page, int id) { return QString::fromStdString(page.Text(id)); }

}  // namespace kavrel::test
