// SPDX-License-Identifier: MIT
#include "qt_page_surface.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

namespace kavrel::ui {

namespace {

// Carries out a page's requests on Qt widgets. Build fills controls_ through BuildLayout, so it
// comes before everything else; the other methods look a control up by number and check its class
// before they touch it. Where no fitting control is found, changes are passed over and questions
// get an empty text, 0 or -1. Texts cross from UTF-8 to Qt's strings and back here.
QString Qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QtPageSurface::QtPageSurface() = default;

void QtPageSurface::Build(const Layout& layout) { BuildLayout(*this, layout, controls_); }

void QtPageSurface::SetText(int id, const std::string& text) {
  // A cast of null gives null, so a number without a control falls through all the branches. None
  // of the four classes derives from another, so their order does not matter.
  QWidget* control = Control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setText(Qt(text));
  else if (auto* label = qobject_cast<QLabel*>(control)) label->setText(Qt(text));
  else if (auto* button = qobject_cast<QPushButton*>(control)) button->setText(Qt(text));
  else if (auto* box = qobject_cast<QGroupBox*>(control)) box->setTitle(Qt(text));
}

std::string QtPageSurface::Text(int id) const {
  QWidget* control = Control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text().toStdString();
  if (auto* button = qobject_cast<QPushButton*>(control)) return button->text().toStdString();
  if (auto* box = qobject_cast<QGroupBox*>(control)) return box->title().toStdString();
  return {};
}

void QtPageSurface::FillSelector(int id, const std::vector<std::string>& items, int selected) {
  auto* selector = ControlAs<QComboBox>(id);
  if (!selector) return;
  selector->clear();
  for (size_t position = 0; position < items.size(); ++position)
    selector->insertItem(static_cast<int>(position), Qt(items[position]));
  // Set last, because a selector makes the first item it receives current by itself. With -1
  // nothing stays selected.
  selector->setCurrentIndex(selected);
}

int QtPageSurface::SelectedIndex(int id) const {
  auto* selector = ControlAs<QComboBox>(id);
  return selector ? selector->currentIndex() : -1;
}

int QtPageSurface::ItemCount(int id) const {
  auto* selector = ControlAs<QComboBox>(id);
  return selector ? selector->count() : 0;
}

void QtPageSurface::SelectItem(int id, int index) {
  if (auto* selector = ControlAs<QComboBox>(id)) selector->setCurrentIndex(index);
}

void QtPageSurface::ShowControl(int id, bool shown) {
  if (QWidget* control = Control(id)) control->setVisible(shown);
}

void QtPageSurface::EnableControl(int id, bool enabled) {
  if (QWidget* control = Control(id)) control->setEnabled(enabled);
}

void QtPageSurface::MarkStale(int id, bool stale) {
  QWidget* control = Control(id);
  if (!control) return;
  // Disabling is what dims the field. Calling this with stale false enables it again, even if
  // EnableControl had turned it off before.
  control->setEnabled(!stale);
  control->setAccessibleDescription(stale ? QStringLiteral("not current: read before the controller stopped answering")
                                          : QString());
}

void QtPageSurface::OnClick(int id, std::function<void()> clicked) {
  // With this object as the context, the connection ends when the surface goes. A second call for
  // the same button adds a handler and does not replace the first.
  if (auto* button = ControlAs<QPushButton>(id)) connect(button, &QPushButton::clicked, this, std::move(clicked));
}

void QtPageSurface::OnChoose(int id, std::function<void()> chosen) {
  // Qt sends activated only when the person chooses an item, not for setCurrentIndex, so
  // FillSelector and SelectItem do not run chosen.
  if (auto* selector = ControlAs<QComboBox>(id))
    connect(selector, &QComboBox::activated, this, [chosen = std::move(chosen)](int) { chosen(); });
}

int QtPageSurface::EntryCount(int id) const {
  auto* list = ControlAs<QListWidget>(id);
  return list ? list->count() : 0;
}

void QtPageSurface::DeleteEntry(int id, int position) {
  // takeItem removes the entry and hands over its ownership, so it is deleted here. For a position
  // outside the list it gives null, which delete ignores.
  if (auto* list = ControlAs<QListWidget>(id)) delete list->takeItem(position);
}

void QtPageSurface::InsertEntry(int id, int position, const std::string& text) {
  if (auto* list = ControlAs<QListWidget>(id)) list->insertItem(position, Qt(text));
}

void QtPageSurface::ShowEntry(int id, int position) {
  auto* list = ControlAs<QListWidget>(id);
  // Null also for a position outside the list, so asking for an entry that is gone changes
  // nothing.
  QListWidgetItem* entry = list ? list->item(position) : nullptr;
  if (!entry) return;
  // NoUpdate moves the caret and leaves the selection as it is.
  list->setCurrentItem(entry, QItemSelectionModel::NoUpdate);
  list->scrollToItem(entry);
}

void QtPageSurface::SetColumns(int id, const std::vector<ListColumn>& columns) {
  auto* table = ControlAs<QTreeWidget>(id);
  if (!table) return;
  QStringList headings;
  for (const ListColumn& column : columns) headings << QString::fromUtf8(column.heading);
  // Comes before the widths: ReportView starts with no columns, the labels create them, and a
  // width can be set only on a column that exists.
  table->setHeaderLabels(headings);
  table->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The last column's width gives way to the room that is left, since ReportView lets the header
  // stretch its last section.
  for (size_t column = 0; column < columns.size(); ++column)
    table->setColumnWidth(static_cast<int>(column), columns[column].width);
  table->setUniformRowHeights(true);
}

void QtPageSurface::ClearRows(int id) {
  // Removes the rows only; headings and column widths stay.
  if (auto* table = ControlAs<QTreeWidget>(id)) table->clear();
}

void QtPageSurface::AddRow(int id, const std::vector<std::string>& texts) {
  auto* table = ControlAs<QTreeWidget>(id);
  if (!table) return;
  QStringList row;
  for (const std::string& text : texts) row << Qt(text);
  // Constructed with the table as parent, the item becomes its last row and belongs to it, so no
  // pointer is kept.
  new QTreeWidgetItem(table, row);
}

// A list's rows paint in its viewport, which the page's own repaint may
// leave for later.
void QtPageSurface::Repaint() {
  repaint();
  // The search goes through all levels of children, so it also reaches lists that stand inside
  // group boxes.
  for (QAbstractScrollArea* area : findChildren<QAbstractScrollArea*>()) area->viewport()->repaint();
}

// A cast to a reference cannot give null: it throws std::bad_cast for a page whose surface is not
// a QtPageSurface.
QtPageSurface& QtSurfaceOf(const Page& page) { return dynamic_cast<QtPageSurface&>(page.Surface()); }

}  // namespace kavrel::ui
