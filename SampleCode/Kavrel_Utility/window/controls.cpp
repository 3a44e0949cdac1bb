// SPDX-License-Identifier: MIT
#include "controls.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kavrel::ui {

QString ControlName(int id) { return QStringLiteral("control%1").arg(id); }

void ControlMap::Add(int id, QWidget* control) {
  control->setObjectName(ControlName(id));
  controls_[id] = control;
}

QWidget* ControlMap::Find(int id) const {
  auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

namespace {

QWidget* LineEdit(bool readOnly) {
  auto* edit = new QLineEdit;
  edit->setReadOnly(readOnly);
  return edit;
}

// Enter is the window's to handle: it clicks the focused button and nothing
// else, never a default button elsewhere on the page.
// A button never gets narrower than its caption needs.
QWidget* PushButton(const QString& caption) {
  auto* button = new QPushButton(caption);
  button->setAutoDefault(false);
  button->ensurePolished();
  button->setMinimumWidth(button->sizeHint().width());
  return button;
}

QWidget* ReportView() {
  auto* view = new QTreeWidget;
  view->setRootIsDecorated(false);
  view->setUniformRowHeights(true);
  view->setColumnCount(0);
  view->header()->setStretchLastSection(true);
  return view;
}

QWidget* CreateControl(const Cell& cell) {
  const QString text = QString::fromUtf8(cell.text);
  switch (cell.kind) {
    case Cell::Kind::Empty: return nullptr;
    case Cell::Kind::Label: return new QLabel(text);
    case Cell::Kind::Field: return LineEdit(true);
    case Cell::Kind::Input: return LineEdit(false);
    case Cell::Kind::Selector: return new QComboBox;
    case Cell::Kind::Button: return PushButton(text);
    case Cell::Kind::ListBox: return new QListWidget;
    case Cell::Kind::ListView: return ReportView();
  }
  return nullptr;
}

void KeepPlaceWhenHidden(QWidget& control) {
  QSizePolicy policy = control.sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  control.setSizePolicy(policy);
}

QWidget* BuildGroup(const Group& group, ControlMap& controls) {
  const QString title = QString::fromUtf8(group.title);
  QWidget* box = title.isEmpty() ? new QWidget : new QGroupBox(title);
  auto* grid = new QGridLayout(box);
  if (title.isEmpty()) grid->setContentsMargins(0, 0, 0, 0);
  for (const PlacedCell& placed : PlaceCells(group)) {
    const Cell& cell = *placed.cell;
    QWidget* control = CreateControl(cell);
    if (!control) continue;
    KeepPlaceWhenHidden(*control);
    if (cell.id != 0) controls.Add(cell.id, control);
    grid->addWidget(control, placed.row, placed.column, cell.rows, cell.columns);
  }
  return box;
}

bool HoldsList(const Group& group) {
  for (const auto& row : group.rows) {
    for (const Cell& cell : row) {
      if (cell.kind == Cell::Kind::ListBox || cell.kind == Cell::Kind::ListView) return true;
    }
  }
  return false;
}

}  // namespace

void BuildLayout(QWidget& window, const Layout& layout, ControlMap& controls) {
  std::map<int, std::vector<const Group*>> columns;
  for (const Group& group : layout) columns[group.column].push_back(&group);

  auto* page = new QHBoxLayout(&window);
  for (const auto& [number, groups] : columns) {
    auto* column = new QVBoxLayout;
    bool growsWithPage = false;
    for (const Group* group : groups) {
      column->addWidget(BuildGroup(*group, controls));
      growsWithPage = growsWithPage || HoldsList(*group);
    }
    // Lists take the height the page has; other groups stay compact at the top.
    if (!growsWithPage) column->addStretch();
    page->addLayout(column);
  }
}

}  // namespace kavrel::ui
