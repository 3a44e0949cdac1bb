// SPDX-License-Identifier: MIT
#include "page.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "result_texts.h"

namespace kavrel::ui {

Page::Page(const PageContext& context, QWidget* parent)
    : QWidget(parent),
      services_(context.services),
      status_(context.status),
      timers_(context.services.timers.Create(this, [this](int id) { OnTimer(id); })) {}

Page::~Page() = default;

void Page::SetText(int id, const QString& text) {
  QWidget* control = Control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setText(text);
  else if (auto* label = qobject_cast<QLabel*>(control)) label->setText(text);
  else if (auto* button = qobject_cast<QPushButton*>(control)) button->setText(text);
  else if (auto* box = qobject_cast<QGroupBox*>(control)) box->setTitle(text);
}

QString Page::Text(int id) const {
  QWidget* control = Control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* button = qobject_cast<QPushButton*>(control)) return button->text();
  if (auto* box = qobject_cast<QGroupBox*>(control)) return box->title();
  return {};
}

void Page::FillSelector(int id, const QStringList& items, int selected) {
  auto* selector = ControlAs<QComboBox>(id);
  if (!selector) return;
  selector->clear();
  for (int position = 0; position < items.size(); ++position) selector->insertItem(position, items[position]);
  selector->setCurrentIndex(selected);
}

int Page::SelectedIndex(int id) const {
  auto* selector = ControlAs<QComboBox>(id);
  return selector ? selector->currentIndex() : -1;
}

void Page::ShowControl(int id, bool shown) {
  if (QWidget* control = Control(id)) control->setVisible(shown);
}

void Page::EnableControl(int id, bool enabled) {
  if (QWidget* control = Control(id)) control->setEnabled(enabled);
}

void Page::MarkStale(int id, bool stale) {
  QWidget* control = Control(id);
  if (!control) return;
  control->setEnabled(!stale);
  control->setAccessibleDescription(stale ? QStringLiteral("not current: read before the controller stopped answering")
                                          : QString());
}

void Page::Build(const Layout& layout) { BuildLayout(*this, layout, controls_); }

void Page::OnTimer(int) {}

void Page::SetStatusText(const QString& text, const QString& reason) {
  if (status_) status_->SetStatusText(text, reason);
}

QString Page::StatusText() const { return status_ ? status_->StatusText() : QString(); }

std::string Page::Explain(int result) const {
  return status_ ? status_->Explain(result) : vocabulary::DescribeResult(result);
}

void Page::MessageBox(const QString& text, const QString& reason) { services_.modals.MessageBox(this, text, reason); }

}  // namespace kavrel::ui
