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
#include <set>
#include <utility>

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

Cell Cell::Rows(int n) const {
  Cell cell = *this;
  cell.rows = n;
  return cell;
}

Cell Cell::Columns(int n) const {
  Cell cell = *this;
  cell.columns = n;
  return cell;
}

Cell Empty() { return {}; }
Cell Label(const char* text) { return {Cell::Kind::Label, 0, text}; }
Cell Label(int id, const char* text) { return {Cell::Kind::Label, id, text}; }
Cell Field(int id) { return {Cell::Kind::Field, id}; }
Cell Input(int id) { return {Cell::Kind::Input, id}; }
Cell Selector(int id) { return {Cell::Kind::Selector, id}; }
Cell Button(int id, const char* caption) { return {Cell::Kind::Button, id, caption}; }
Cell ListBox(int id) { return {Cell::Kind::ListBox, id}; }
Cell ListView(int id) { return {Cell::Kind::ListView, id}; }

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

class GridPlacer {
 public:
  explicit GridPlacer(QGridLayout& grid) : grid_(grid) {}

  void Place(int row, const std::vector<Cell>& cells, ControlMap& controls) {
    int column = 0;
    for (const Cell& cell : cells) {
      while (taken_.count({row, column})) ++column;
      Take(row, column, cell);
      if (QWidget* control = CreateControl(cell)) {
        KeepPlaceWhenHidden(*control);
        if (cell.id != 0) controls.Add(cell.id, control);
        grid_.addWidget(control, row, column, cell.rows, cell.columns);
      }
      column += cell.columns;
    }
  }

 private:
  void Take(int row, int column, const Cell& cell) {
    for (int r = row; r < row + cell.rows; ++r) {
      for (int c = column; c < column + cell.columns; ++c) taken_.insert({r, c});
    }
  }

  QGridLayout& grid_;
  std::set<std::pair<int, int>> taken_;
};

QWidget* BuildGroup(const Group& group, ControlMap& controls) {
  const QString title = QString::fromUtf8(group.title);
  QWidget* box = title.isEmpty() ? new QWidget : new QGroupBox(title);
  auto* grid = new QGridLayout(box);
  if (title.isEmpty()) grid->setContentsMargins(0, 0, 0, 0);
  GridPlacer placer(*grid);
  for (int row = 0; row < static_cast<int>(group.rows.size()); ++row) placer.Place(row, group.rows[row], controls);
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
