// SPDX-License-Identifier: MIT
// The shared page tests' window system on Linux: Qt widgets on the offscreen
// platform.
#include <QAbstractButton>
#include <QComboBox>
#include <QEventLoop>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>

#include "harness.h"
#include "page_backend.h"
#include "system_services.h"

namespace kavrel::test {

struct WindowSystem::Parts {
  std::unique_ptr<ui::UiThread> thread = ui::MakeQtUiThread();
  ui::QtPageSurfaces surfaces;
};

WindowSystem::WindowSystem() : parts_(std::make_unique<Parts>()) {}
WindowSystem::~WindowSystem() = default;
ui::UiThread &WindowSystem::Thread() { return *parts_->thread; }
ui::PageSurfaces &WindowSystem::Surfaces() { return parts_->surfaces; }

void ProcessEvents(int waitMs) {
  QEventLoop loop;
  QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
  loop.exec();
}

void Choose(const ui::Page &page, int selector, int index) {
  auto *combo = ControlAs<QComboBox>(page, selector);
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

std::vector<std::string> Items(const ui::Page &page, int selector) {
  auto *combo = ControlAs<QComboBox>(page, selector);
  std::vector<std::string> items;
  for (int i = 0; i < combo->count(); ++i)
    items.push_back(combo->itemText(i).toStdString());
  return items;
}

void Click(const ui::Page &page, int button) {
  ControlAs<QAbstractButton>(page, button)->click();
}

bool Enabled(const ui::Page &page, int id) {
  return Control(page, id)->isEnabled();
}

bool Shown(const ui::Page &page, int id) {
  return !Control(page, id)->isHidden();
}

std::vector<std::string> Entries(const ui::Page &page, int list) {
  auto *entries = ControlAs<QListWidget>(page, list);
  std::vector<std::string> texts;
  for (int row = 0; row < entries->count(); ++row)
    texts.push_back(entries->item(row)->text().toStdString());
  return texts;
}

std::vector<std::vector<std::string>> Rows(const ui::Page &page, int list) {
  auto *view = ControlAs<QTreeWidget>(page, list);
  std::vector<std::vector<std::string>> rows;
  for (int row = 0; row < view->topLevelItemCount(); ++row) {
    std::vector<std::string> &texts = rows.emplace_back();
    for (int column = 0; column < view->columnCount(); ++column)
      texts.push_back(view->topLevelItem(row)->text(column).toStdString());
  }
  return rows;
}

void ShowPage(const ui::Page &page, bool shown) {
  Widget(page).setVisible(shown);
}

int CaretEntry(const ui::Page &page, int list) {
  return ControlAs<QListWidget>(page, list)->currentRow();
}

} // namespace kavrel::test
