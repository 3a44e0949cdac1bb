// SPDX-License-Identifier: MIT
#include "controls.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "control_names.h"
#include "dialog_units.h"
#include "named_selector.h"

namespace kavrel::ui {

// Turns a declared layout into live Qt widgets. BuildLayout sorts the groups into page columns,
// and BuildGroup creates each group's cells and registers the numbered ones in the ControlMap.
// AlignHeadings and NameControls come last, because both look controls up by number and need the
// map filled. Widgets are made without a parent and get one from the layout they are added to, so
// the map holds plain pointers and never deletes them.
QString ControlName(int id) { return QStringLiteral("control%1").arg(id); }

void ControlMap::Add(int id, QWidget* control) {
  control->setObjectName(ControlName(id));
  // A number used twice keeps only the later control here, though both stay on the page.
  controls_[id] = control;
}

QWidget* ControlMap::Find(int id) const {
  auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

namespace {

constexpr int kSelectorMinimumChars = 6;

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
  // Polishing applies the style and its font first, so the size hint measured next is the one the
  // button is drawn with.
  button->ensurePolished();
  button->setMinimumWidth(button->sizeHint().width());
  return button;
}

QWidget* TextLabel(const QString& text, bool wraps) {
  auto* label = new QLabel(text);
  label->setWordWrap(wraps);
  return label;
}

// A selector as narrow as a few characters when the page is short of width;
// its list still shows every item whole.
QWidget* DropDownList() {
  auto* selector = new QComboBox;
  // The size hint now follows the minimum contents length and not the longest item, so filling the
  // selector later does not widen the page.
  selector->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  selector->setMinimumContentsLength(kSelectorMinimumChars);
  return selector;
}

QWidget* ReportView() {
  auto* view = new QTreeWidget;
  view->setRootIsDecorated(false);
  view->setUniformRowHeights(true);
  // A new tree widget has one column; this one starts with none and gets its columns with the
  // header labels.
  view->setColumnCount(0);
  view->header()->setStretchLastSection(true);
  return view;
}

// Null stands for an empty cell: BuildGroup then adds no widget, but PlaceCells has already
// counted the cell's columns, so the cells after it keep their distance.
QWidget* CreateControl(const Cell& cell) {
  const QString text = QString::fromUtf8(cell.text);
  switch (cell.kind) {
    case Cell::Kind::Empty: return nullptr;
    case Cell::Kind::Label: return TextLabel(text, cell.wraps);
    case Cell::Kind::Field: return LineEdit(true);
    case Cell::Kind::Input: return LineEdit(false);
    case Cell::Kind::Selector: return DropDownList();
    case Cell::Kind::Button: return PushButton(text);
    case Cell::Kind::ListBox: return new QListWidget;
    case Cell::Kind::ListView: return ReportView();
  }
  return nullptr;
}

void UseFixedPitch(QWidget& control, qreal pointSize) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // The system's fixed font comes with a size of its own; the window's size replaces it so that
  // these texts match their neighbours.
  font.setPointSizeF(pointSize);
  control.setFont(font);
}

// Where a field's or a selector's text starts, from its left edge.
int TextInset(QWidget& control) {
  if (auto* edit = qobject_cast<QLineEdit*>(&control)) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    constexpr int kLineEditMargin = 2;  // QLineEdit's own, between its contents and its text
    // Three parts add up to the start of the text. With a contents rectangle that begins at 3 and
    // no text margins, the result is 3 + 2 + 0 = 5 pixels.
    return edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).left() + kLineEditMargin +
           edit->textMargins().left();
  }
  if (auto* selector = qobject_cast<QComboBox*>(&control)) {
    QStyleOptionComboBox option;
    option.initFrom(selector);
    // A selector that cannot be edited may have its text elsewhere than an editable one, so the
    // style is told which it is.
    option.editable = false;
    return selector->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, selector).left();
  }
  return 0;
}

// Blanks in a heading stand for the characters of the text below it.
using Headings = std::vector<std::pair<QLabel*, int>>;

// Runs after all groups are built, because a heading may stand over a control that a later group
// declares. A heading whose number finds no control keeps the alignment it had.
void AlignHeadings(const Headings& headings, const ControlMap& controls) {
  for (const auto& [heading, id] : headings) {
    QWidget* below = controls.Find(id);
    if (!below) continue;
    // Styles may change the font and margins when they polish a widget, so this comes before the
    // inset is measured.
    below->ensurePolished();
    heading->setIndent(TextInset(*below));
    // A label's indent counts from the left edge only when its text is aligned left, so this also
    // overrides a centring the cell asked for.
    heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
}

void Centre(QWidget& control) {
  if (auto* label = qobject_cast<QLabel*>(&control)) label->setAlignment(Qt::AlignCenter);
  if (auto* edit = qobject_cast<QLineEdit*>(&control)) edit->setAlignment(Qt::AlignCenter);
}

void ShowInRed(QWidget& control) {
  QPalette palette = control.palette();
  palette.setColor(QPalette::Text, QColor(255, 0, 0));
  control.setPalette(palette);
}

void KeepPlaceWhenHidden(QWidget& control) {
  QSizePolicy policy = control.sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  control.setSizePolicy(policy);
}

// Room between controls and around them, in dialog units: what a dialog
// template leaves, so the pages fit the window's size.
struct Spacing {
  // Measured once from the window's font, so a font meant for the page has to be set before
  // BuildLayout. With base units of 8 by 16 pixels, controls and groupMargin come to 8 by 4 and
  // pageMargin to 6 by 4.
  explicit Spacing(const QWidget& window)
      : controls(DialogUnitsToPixels(window.fontMetrics(), 4, 2)),
        groupMargin(DialogUnitsToPixels(window.fontMetrics(), 4, 2)),
        pageMargin(DialogUnitsToPixels(window.fontMetrics(), 3, 2)),
        pointSize(window.font().pointSizeF()) {}

  QSize controls;
  QSize groupMargin;
  QSize pageMargin;
  qreal pointSize;
};

void SetMargins(QLayout& layout, QSize margin) {
  layout.setContentsMargins(margin.width(), margin.height(), margin.width(), margin.height());
}

QWidget* BuildGroup(const Group& group, const Spacing& spacing, Headings& headings, ControlMap& controls) {
  const QString title = QString::fromUtf8(group.title);
  QWidget* box = title.isEmpty() ? new QWidget : new QGroupBox(title);
  auto* grid = new QGridLayout(box);
  grid->setHorizontalSpacing(spacing.controls.width());
  grid->setVerticalSpacing(spacing.controls.height());
  SetMargins(*grid, title.isEmpty() ? QSize() : spacing.groupMargin);
  for (const PlacedCell& placed : PlaceCells(group)) {
    const Cell& cell = *placed.cell;
    QWidget* control = CreateControl(cell);
    if (!control) continue;
    KeepPlaceWhenHidden(*control);
    if (cell.fixedPitch) UseFixedPitch(*control, spacing.pointSize);
    if (cell.centred) Centre(*control);
    if (cell.warning) ShowInRed(*control);
    if (auto* heading = qobject_cast<QLabel*>(control); heading && cell.textOver != 0)
      headings.emplace_back(heading, cell.textOver);
    // Number 0 means no number. Such a control is on the page but cannot be found through the map.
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

// The names are worked out from the whole layout. A number under which no control was registered
// is passed over.
void NameControls(const Layout& layout, const ControlMap& controls) {
  NameSelectorsByTheirLabel();
  for (const auto& [id, name] : AccessibleNames(layout)) {
    if (QWidget* control = controls.Find(id)) control->setAccessibleName(QString::fromStdString(name));
  }
}

void BuildLayout(QWidget& window, const Layout& layout, ControlMap& controls) {
  // Keyed by column number, so columns stand in ascending order whatever the order of the groups,
  // and unused numbers leave no gap. Groups with columns 0, 2, 0 give two columns, the first
  // holding the first and third group. The pointers lead into layout, which must stay unchanged
  // until the page is built.
  std::map<int, std::vector<const Group*>> columns;
  for (const Group& group : layout) columns[group.column].push_back(&group);

  const Spacing spacing(window);
  Headings headings;
  // Passing the window installs the layout in it. A widget takes only one layout, so BuildLayout
  // is for a window that has none yet.
  auto* page = new QHBoxLayout(&window);
  SetMargins(*page, spacing.pageMargin);
  page->setSpacing(spacing.controls.width());
  for (const auto& [number, groups] : columns) {
    auto* column = new QVBoxLayout;
    column->setSpacing(spacing.controls.height());
    bool growsWithPage = false;
    for (const Group* group : groups) {
      column->addWidget(BuildGroup(*group, spacing, headings, controls));
      // One list in any of its groups is enough for the column to do without the stretch.
      growsWithPage = growsWithPage || HoldsList(*group);
    }
    // Lists take the height the page has; other groups stay compact at the top.
    if (!growsWithPage) column->addStretch();
    page->addLayout(column);
  }
  AlignHeadings(headings, controls);
  NameControls(layout, controls);
}

}  // namespace kavrel::ui
