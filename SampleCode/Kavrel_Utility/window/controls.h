// SPDX-License-Identifier: MIT
// Controls reached by their numbers, and the builder of a declared layout.
#pragma once

#include <QString>
#include <map>

#include "layout.h"

class QWidget;

namespace kavrel::ui {

// "control1044" for control 1044: how tests and screenshots find a control.
QString ControlName(int id);

class ControlMap {
 public:
  // Names the control after its number.
  void Add(int id, QWidget* control);
  QWidget* Find(int id) const;

 private:
  std::map<int, QWidget*> controls_;
};

// Creates the controls of layout inside window and registers the numbered ones.
// Hidden controls keep their place, so hiding a row never moves the others.
void BuildLayout(QWidget& window, const Layout& layout, ControlMap& controls);

}  // namespace kavrel::ui
