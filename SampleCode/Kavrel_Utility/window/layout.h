// SPDX-License-Identifier: MIT
// The declaration of a window's controls as rows of cells, laid out on a grid
// by the builder of either window system.
#pragma once

#include <vector>

namespace kavrel::ui {

// One cell of a grid row. Cells take the next free column of their row; a
// cell spanning several rows (a button shared by a group's rows) keeps its
// column taken in the rows below.
struct Cell {
  enum class Kind { Empty, Label, Field, Input, Selector, Button, ListBox, ListView };
  Kind kind = Kind::Empty;
  int id = 0;  // 0: a control without a number (most labels)
  const char* text = "";
  int rows = 1;
  int columns = 1;
  bool wraps = false;  // a long text that breaks into lines to share the width
  bool fixedPitch = false;  // texts whose blanks line up with another control's
  int textOver = 0;         // a label whose text starts where this control's does
  bool centred = false;     // text centred in the control
  bool warning = false;     // text in red: an event the person must see
  const char* name = "";    // what screen readers call it; empty: from the layout (control_names.h)

  Cell Rows(int n) const;
  Cell Columns(int n) const;
  Cell Wrapping() const;
  Cell FixedPitch() const;
  // A heading of a fixed-pitch label over the text of control id.
  Cell Over(int field) const;
  Cell Named(const char* accessibleName) const;
  Cell Centred() const;
  Cell Warning() const;
};

Cell Empty();
Cell Label(const char* text);
Cell Label(int id, const char* text);
Cell Field(int id);     // display field: written by the page, never read
Cell Input(int id);     // text field the page reads
Cell Selector(int id);  // drop-down list; the page uses its selected index
Cell Button(int id, const char* caption);
Cell ListBox(int id);
Cell ListView(int id);  // report-style list with columns

// A group box (no frame when the title is empty) placed in one of the page's
// columns; groups of the same column stand one below the other.
struct Group {
  const char* title = "";
  int column = 0;
  std::vector<std::vector<Cell>> rows;
};

using Layout = std::vector<Group>;

// A cell with the grid row and column it takes in its group.
struct PlacedCell {
  const Cell* cell;
  int row;
  int column;
};

// The group's cells in declaration order, each in the next column its row has
// free after the cells that span down into it.
std::vector<PlacedCell> PlaceCells(const Group& group);

}  // namespace kavrel::ui
