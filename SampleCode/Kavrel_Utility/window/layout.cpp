// SPDX-License-Identifier: MIT
#include "layout.h"

#include <set>
#include <utility>

namespace kavrel::ui {

// Describes controls as plain values, without making any. Functions such as Label and Button start
// a cell, and the modifiers each return a changed copy, so they can be chained in a declaration
// and leave the original as it was. PlaceCells then works out where a group's cells go on its
// grid.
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

Cell Cell::Wrapping() const {
  Cell cell = *this;
  cell.wraps = true;
  return cell;
}

Cell Cell::FixedPitch() const {
  Cell cell = *this;
  cell.fixedPitch = true;
  return cell;
}

Cell Cell::Over(int field) const {
  // Blanks in a heading match the characters below only if all are equally wide, so a heading over
  // a control is fixed-pitch too.
  Cell cell = FixedPitch();
  cell.textOver = field;
  return cell;
}

Cell Cell::Centred() const {
  Cell cell = *this;
  cell.centred = true;
  return cell;
}

Cell Cell::Warning() const {
  Cell cell = *this;
  cell.warning = true;
  return cell;
}

Cell Cell::Named(const char* accessibleName) const {
  Cell cell = *this;
  cell.name = accessibleName;
  return cell;
}

Cell Empty() { return {}; }
// The braces fill kind, id and text in the order Cell declares them, so a member put between these
// would break the functions here.
Cell Label(const char* text) { return {Cell::Kind::Label, 0, text}; }
Cell Label(int id, const char* text) { return {Cell::Kind::Label, id, text}; }
Cell Field(int id) { return {Cell::Kind::Field, id}; }
Cell Input(int id) { return {Cell::Kind::Input, id}; }
Cell Selector(int id) { return {Cell::Kind::Selector, id}; }
Cell Button(int id, const char* caption) { return {Cell::Kind::Button, id, caption}; }
Cell ListBox(int id) { return {Cell::Kind::ListBox, id}; }
Cell ListView(int id) { return {Cell::Kind::ListView, id}; }

std::vector<PlacedCell> PlaceCells(const Group& group) {
  std::set<std::pair<int, int>> taken;
  std::vector<PlacedCell> placed;
  for (int row = 0; row < static_cast<int>(group.rows.size()); ++row) {
    int column = 0;
    // If row 0 holds A and then B spanning two rows, B takes column 1 in rows 0 and 1. In row 1, C
    // then goes to column 0 and D skips to column 2.
    for (const Cell& cell : group.rows[row]) {
      while (taken.count({row, column})) ++column;
      for (int r = row; r < row + cell.rows; ++r) {
        for (int c = column; c < column + cell.columns; ++c) taken.insert({r, c});
      }
      // Points into the group's own rows, so the result is valid only while the group lives and
      // its rows do not change.
      placed.push_back({&cell, row, column});
      column += cell.columns;
    }
  }
  return placed;
}

}  // namespace kavrel::ui
