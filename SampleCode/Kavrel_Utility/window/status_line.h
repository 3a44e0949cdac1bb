// SPDX-License-Identifier: MIT
// The main window's status line as the pages see it.
#pragma once

#include <string>

namespace kavrel::ui {

class StatusLine {
 public:
  virtual ~StatusLine() = default;
  // Replaces the whole text; reason, when given, says why on the line below.
  // Texts are UTF-8.
  virtual void SetStatusText(const std::string& text, const std::string& reason) = 0;
  virtual std::string StatusText() const = 0;
  // Why a library call failed with result: who refused or what happened, and
  // what to do. The result's meaning unless the window knows more (a
  // read-only connection, a service that stopped).
  virtual std::string Explain(int result) const;
};

}  // namespace kavrel::ui
