// SPDX-License-Identifier: MIT
#include "page.h"

#include "result_texts.h"

namespace kavrel::ui {

// Connects a page to its surface, timers and services. The constructor has the services create a
// surface and a set of timers for this page, and each tick comes back through the virtual OnTimer.
// The services are held by reference and must outlive the page. Without a status line, status
// texts are dropped and results are described by the vocabulary alone.
Page::Page(const PageContext& context)
    : services_(context.services),
      status_(context.status),
      surface_(context.services.surfaces.Create()),
      timers_(context.services.timers.Create(this, [this](int id) { OnTimer(id); })) {}

Page::~Page() = default;

// Does nothing, so a page that starts no timers need not override it.
void Page::OnTimer(int) {}

void Page::SetStatusText(const std::string& text, const std::string& reason) {
  if (status_) status_->SetStatusText(text, reason);
}

std::string Page::StatusText() const { return status_ ? status_->StatusText() : std::string(); }

std::string Page::Explain(int result) const {
  return status_ ? status_->Explain(result) : vocabulary::DescribeResult(result);
}

void Page::MessageBox(const std::string& text, const std::string& reason) {
  services_.modals.MessageBox(this, text, reason);
}

}  // namespace kavrel::ui
