// The main window's status line as the pages see it.
#pragma once

class QString;

namespace kavrel::ui {

class StatusLine {
 public:
  virtual ~StatusLine() = default;
  // Replaces the whole text.
  virtual void SetStatusText(const QString& text) = 0;
};

}  // namespace kavrel::ui
