// SPDX-License-Identifier: MIT
// The shared page tests' window system on Linux: Qt widgets on the offscreen
// platform.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>

#include "harness.h"
#include "page_backend.h"
#include "system_services.h"

namespace kavrel::test {

// Drives the shared page tests' helpers on real Qt widgets. A helper looks its control up by page
// and id, views it as the widget class it needs, and reads or changes it directly on the calling
// thread. WindowSystem owns the thread object and the page surfaces through Parts, with the
// surfaces destroyed before the thread. Work queued on the event loop advances when ProcessEvents
// runs it, and PaintWatch reports paint events as they are delivered.
struct WindowSystem::Parts {
  std::unique_ptr<ui::UiThread> thread = ui::MakeQtUiThread();
  ui::QtPageSurfaces surfaces;
};

WindowSystem::WindowSystem() : parts_(std::make_unique<Parts>()) {}
WindowSystem::~WindowSystem() = default;
ui::UiThread& WindowSystem::Thread() { return *parts_->thread; }
ui::PageSurfaces& WindowSystem::Surfaces() { return parts_->surfaces; }

void ProcessEvents(int waitMs) {
  // The loop handles events until the timer's quit arrives, so the call lasts about waitMs even
  // when nothing happens.
  QEventLoop loop;
  QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
  loop.exec();
}

void Choose(const ui::Page& page, int selector, int index) {
  auto* combo = ControlAs<QComboBox>(page, selector);
  // setCurrentIndex does not emit activated, which Qt keeps for a person's choice, so the signal
  // follows by hand once the index is in place.
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

std::vector<std::string> Items(const ui::Page& page, int selector) {
  auto* combo = ControlAs<QComboBox>(page, selector);
  std::vector<std::string> items;
  for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
  return items;
}

// QAbstractButton::click does nothing on a disabled button, just as for a person.
void Click(const ui::Page& page, int button) { ControlAs<QAbstractButton>(page, button)->click(); }

bool Enabled(const ui::Page& page, int id) { return Control(page, id)->isEnabled(); }

// isHidden reads the control's own state; isVisible would also be false whenever the page around
// it is hidden.
bool Shown(const ui::Page& page, int id) { return !Control(page, id)->isHidden(); }

std::vector<std::string> Entries(const ui::Page& page, int list) {
  auto* entries = ControlAs<QListWidget>(page, list);
  std::vector<std::string> texts;
  for (int row = 0; row < entries->count(); ++row) texts.push_back(entries->item(row)->text().toStdString());
  return texts;
}

std::vector<std::vector<std::string>> Rows(const ui::Page& page, int list) {
  auto* view = ControlAs<QTreeWidget>(page, list);
  std::vector<std::vector<std::string>> rows;
  for (int row = 0; row < view->topLevelItemCount(); ++row) {
    std::vector<std::string>& texts = rows.emplace_back();
    for (int column = 0; column < view->columnCount(); ++column)
      texts.push_back(view->topLevelItem(row)->text(column).toStdString());
  }
  return rows;
}

bool ReadOnly(const ui::Page& page, int id) {
  auto* field = ControlAs<QLineEdit>(page, id);
  // A control that is not a line edit may come back null and counts as not read-only.
  return field != nullptr && field->isReadOnly();
}

std::vector<std::string> Labels(const ui::Page& page) {
  std::vector<std::string> texts;
  // findChildren searches all descendants, so labels inside nested containers are included.
  for (const QLabel* label : Widget(page).findChildren<QLabel*>()) texts.push_back(label->text().toStdString());
  return texts;
}

void ShowPage(const ui::Page& page, bool shown) { Widget(page).setVisible(shown); }

// A scroll area paints what it shows in its viewport.
struct PaintWatch::Parts : QObject {
  Parts(QWidget* control, std::function<void()> onPaint) : painted(std::move(onPaint)) {
    auto* area = qobject_cast<QAbstractScrollArea*>(control);
    (area ? area->viewport() : control)->installEventFilter(this);
  }
  // The filter runs before the widget handles the event, so painted is called ahead of the
  // drawing. Returning the base's result lets the event go on to the widget.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted();
    return QObject::eventFilter(watched, event);
  }
  std::function<void()> painted;
};

PaintWatch::PaintWatch(const ui::Page& page, int id, std::function<void()> painted)
    : parts_(std::make_unique<Parts>(Control(page, id), std::move(painted))) {}
// Destroying a QObject takes it off the objects it filters, so nothing has to be removed by hand.
PaintWatch::~PaintWatch() = default;

// Gives -1 when the list has no current row.
int CaretEntry(const ui::Page& page, int list) { return ControlAs<QListWidget>(page, list)->currentRow(); }

}  // namespace kavrel::test
