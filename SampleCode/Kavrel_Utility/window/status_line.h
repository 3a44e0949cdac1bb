// SPDX-License-Identifier: MIT
// The main window's status line as the pages see it.
#pragma once

class QString;

namespace kavrel::ui {

class StatusLine {
 public:
  virtual ~StatusLine() = default;
  // Replaces the whole text; reason, when given, says why (shown on demand).
  virtual void SetStatusText(const QString& text, const QString& reason) = 0;
  virtual QString StatusText() const = 0;
};

}  // namespace kavrel::ui
