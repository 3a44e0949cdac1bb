// SPDX-License-Identifier: MIT
#include "layout_builder.h"

#include <commctrl.h>

#include <algorithm>
#include <set>
#include <vector>

#include "access_keys.h"
#include "text.h"

namespace kavrel::ui::win32 {

HWND Win32Controls::Find(int id) const {
  auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

namespace {

// Distances in dialog units, after the usual spacing of Windows dialogs.
constexpr int kPageMargin = 7;
constexpr int kColumnGap = 7;
constexpr int kGroupGap = 4;
constexpr int kGroupSide = 6;
constexpr int kGroupTop = 11;
constexpr int kGroupBottom = 5;
constexpr int kCellGap = 4;
constexpr int kRowHeight = 14;
constexpr int kWrappedRowHeight = 2 * kRowHeight;
constexpr int kRowGap = 2;
constexpr int kFieldWidth = 60;
constexpr int kSelectorWidth = 70;
constexpr int kSelectorDropHeight = 120;
constexpr int kButtonPadding = 12;
constexpr int kMinimumButtonWidth = 40;
constexpr int kListWidth = 120;
constexpr int kListMinimumHeight = 40;
// Selectors give up width first: their items are short words.
constexpr int kSelectorNarrowing = 20;
constexpr int kMostNarrowing = 50;

bool IsList(const Cell& cell) { return cell.kind == Cell::Kind::ListBox || cell.kind == Cell::Kind::ListView; }

bool TakesFocus(const Cell& cell) {
  return cell.kind == Cell::Kind::Field || cell.kind == Cell::Kind::Input || cell.kind == Cell::Kind::Selector;
}

// Buttons have access keys, and so have labels that name the field or
// selector after them: Alt and the label's letter focus that control.
bool HasAccessKey(const std::vector<PlacedCell>& cells, size_t index) {
  const Cell& cell = *cells[index].cell;
  if (cell.kind == Cell::Kind::Button) return true;
  return cell.kind == Cell::Kind::Label && index + 1 < cells.size() && TakesFocus(*cells[index + 1].cell);
}

// The width of text in control's font, in pixels.
int PixelWidth(HWND control, const std::wstring& text) {
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size.cx;
}

class Units {
 public:
  explicit Units(HWND page) : page_(page) {
    RECT base{0, 0, 4, 8};
    MapDialogRect(page, &base);
    baseX_ = std::max<LONG>(base.right, 1);
  }

  // The width of text in the page's font, in dialog units, rounded up.
  int TextWidth(const char* text) const { return Across(PixelWidth(page_, Wide(text))); }

  // Pixels across in dialog units, rounded up.
  int Across(int pixels) const { return (pixels * 4 + baseX_ - 1) / baseX_; }

  RECT Pixels(int x, int y, int width, int height) const {
    RECT rect{x, y, x + width, y + height};
    MapDialogRect(page_, &rect);
    return rect;
  }

 private:
  HWND page_;
  LONG baseX_;
};

// narrowing: how much narrower than usual selectors, and then fields, are, so
// that a page with many columns fits its width.
int UsualWidth(const Cell& cell, const Units& units, int narrowing) {
  switch (cell.kind) {
    case Cell::Kind::Empty: return 0;
    // A text that wraps takes the width its columns have.
    case Cell::Kind::Label: return cell.wraps ? 0 : units.TextWidth(cell.text) + 2;
    case Cell::Kind::Field:
    case Cell::Kind::Input: return kFieldWidth - std::max(0, narrowing - kSelectorNarrowing);
    case Cell::Kind::Selector: return kSelectorWidth - std::min(narrowing, kSelectorNarrowing);
    case Cell::Kind::Button: return std::max(kMinimumButtonWidth, units.TextWidth(cell.text) + kButtonPadding);
    case Cell::Kind::ListBox:
    case Cell::Kind::ListView: return kListWidth;
  }
  return 0;
}

// The usual width, but never narrower than what the control shows needs.
int NaturalWidth(const Cell& cell, const Units& units, int narrowing, const LeastWidths& least) {
  const auto needed = cell.id != 0 ? least.find(cell.id) : least.end();
  const int usual = UsualWidth(cell, units, narrowing);
  return needed == least.end() ? usual : std::max(usual, needed->second);
}

// One group measured: its grid's column widths and row heights.
struct GroupGrid {
  const Group* group;
  std::vector<PlacedCell> cells;
  std::vector<int> reaches;  // of each cell, the columns it takes
  std::vector<int> columnWidths;
  std::vector<int> rowHeights;
  int listRow = -1;

  bool Framed() const { return group->title[0] != '\0'; }
  int Side() const { return Framed() ? kGroupSide : 0; }
  int Top() const { return Framed() ? kGroupTop : 0; }
  int Bottom() const { return Framed() ? kGroupBottom : 0; }

  static int Span(const std::vector<int>& sizes, int from, int count, int gap) {
    int total = 0;
    for (int i = from; i < from + count && i < static_cast<int>(sizes.size()); ++i) total += sizes[i] + gap;
    return total > 0 ? total - gap : 0;
  }
  int Width() const { return 2 * Side() + Span(columnWidths, 0, static_cast<int>(columnWidths.size()), kCellGap); }
  int Height() const { return Top() + Bottom() + Span(rowHeights, 0, static_cast<int>(rowHeights.size()), kRowGap); }
};

// The columns each cell takes: its own and, for a field that needs more than
// its usual width, the free cells after it in its row as well (empty or not
// declared), so that a long value takes room its row leaves unused.
std::vector<int> Reaches(const std::vector<PlacedCell>& cells, const LeastWidths& least) {
  std::set<std::pair<int, int>> taken;
  int columns = 0;
  for (const PlacedCell& placed : cells) {
    const Cell& cell = *placed.cell;
    columns = std::max(columns, placed.column + cell.columns);
    if (cell.kind == Cell::Kind::Empty) continue;
    for (int row = placed.row; row < placed.row + cell.rows; ++row) {
      for (int column = placed.column; column < placed.column + cell.columns; ++column) taken.insert({row, column});
    }
  }
  std::vector<int> reaches;
  for (const PlacedCell& placed : cells) {
    const Cell& cell = *placed.cell;
    int reach = cell.columns;
    if (cell.kind == Cell::Kind::Field && cell.rows == 1 && least.count(cell.id) != 0) {
      while (placed.column + reach < columns && taken.count({placed.row, placed.column + reach}) == 0) ++reach;
    }
    reaches.push_back(reach);
  }
  return reaches;
}

GroupGrid Measure(const Group& group, const Units& units, int narrowing, const LeastWidths& least) {
  GroupGrid grid{&group, PlaceCells(group), {}, {}, {}};
  grid.reaches = Reaches(grid.cells, least);
  grid.rowHeights.assign(group.rows.size(), kRowHeight);
  for (size_t index = 0; index < grid.cells.size(); ++index) {
    const PlacedCell& placed = grid.cells[index];
    const Cell& cell = *placed.cell;
    const int reach = grid.reaches[index];
    const size_t end = static_cast<size_t>(placed.column + reach);
    if (grid.columnWidths.size() < end) grid.columnWidths.resize(end, 0);
    if (cell.columns == 1) {
      int& width = grid.columnWidths[static_cast<size_t>(placed.column)];
      width = std::max(width, reach == 1 ? NaturalWidth(cell, units, narrowing, least) : UsualWidth(cell, units, narrowing));
    }
    if (cell.wraps) grid.rowHeights[static_cast<size_t>(placed.row)] = kWrappedRowHeight;
    if (IsList(cell)) {
      grid.listRow = placed.row;
      grid.rowHeights[static_cast<size_t>(placed.row)] = kListMinimumHeight;
    }
  }
  // A cell spanning columns widens the last of them when they are too narrow.
  for (size_t index = 0; index < grid.cells.size(); ++index) {
    const PlacedCell& placed = grid.cells[index];
    const int reach = grid.reaches[index];
    const int missing = NaturalWidth(*placed.cell, units, narrowing, least) - GroupGrid::Span(grid.columnWidths, placed.column, reach, kCellGap);
    if (reach > 1 && missing > 0) grid.columnWidths[static_cast<size_t>(placed.column + reach - 1)] += missing;
  }
  return grid;
}

struct ControlClass {
  const wchar_t* name;
  DWORD style;
  DWORD extendedStyle;
};

ControlClass ClassOf(Cell::Kind kind) {
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  switch (kind) {
    case Cell::Kind::Label: return {WC_STATICW, kChild | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 0};
    case Cell::Kind::Field: return {WC_EDITW, kChild | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case Cell::Kind::Input: return {WC_EDITW, kChild | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case Cell::Kind::Selector: return {WC_COMBOBOXW, kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0};
    case Cell::Kind::Button: return {WC_BUTTONW, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0};
    case Cell::Kind::ListBox:
      return {WC_LISTBOXW, kChild | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, WS_EX_CLIENTEDGE};
    case Cell::Kind::ListView:
      return {WC_LISTVIEWW, kChild | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE};
    case Cell::Kind::Empty: break;
  }
  return {nullptr, 0, 0};
}

class Builder {
 public:
  // With arranging set, the controls were made before and only move.
  Builder(HWND page, Win32Controls& controls, const LeastWidths& least, bool arranging)
      : page_(page), units_(page), controls_(controls), least_(least), arranging_(arranging) {
    if (HWND owner = GetParent(page)) keys_.TakeFrom(owner);
    RECT client{};
    GetClientRect(page, &client);
    RECT base{0, 0, 4, 8};
    MapDialogRect(page, &base);
    pageHeight_ = static_cast<int>(client.bottom * 8 / std::max<LONG>(base.bottom, 1));
    pageWidth_ = static_cast<int>(client.right * 4 / std::max<LONG>(base.right, 1));
  }

  void Build(const Layout& layout) {
    std::map<int, std::vector<GroupGrid>> columns = Fitted(layout);
    WidenFields(columns);
    int x = kPageMargin;
    for (auto& [number, grids] : columns) {
      GrowList(grids);
      int width = 0;
      for (const GroupGrid& grid : grids) width = std::max(width, grid.Width());
      int y = kPageMargin;
      for (const GroupGrid& grid : grids) {
        Place(grid, x, y, width);
        y += grid.Height() + kGroupGap;
      }
      x += width + kColumnGap;
    }
  }

 private:
  static int Width(const std::map<int, std::vector<GroupGrid>>& columns) {
    int total = kPageMargin * 2 - kColumnGap;
    for (const auto& [number, grids] : columns) {
      int width = 0;
      for (const GroupGrid& grid : grids) width = std::max(width, grid.Width());
      total += width + kColumnGap;
    }
    return total;
  }

  // The groups measured with fields and selectors as wide as the page allows.
  std::map<int, std::vector<GroupGrid>> Fitted(const Layout& layout) const {
    std::map<int, std::vector<GroupGrid>> columns;
    for (int narrowing = 0; narrowing <= kMostNarrowing; narrowing += 2) {
      columns.clear();
      for (const Group& group : layout) columns[group.column].push_back(Measure(group, units_, narrowing, least_));
      if (Width(columns) <= pageWidth_) break;
    }
    return columns;
  }

  // The width the page has left goes to the fields, shared among the
  // page's columns, so that long values show whole.
  void WidenFields(std::map<int, std::vector<GroupGrid>>& columns) const {
    const int spare = pageWidth_ - Width(columns);
    if (spare <= 0 || columns.empty()) return;
    const int share = spare / static_cast<int>(columns.size());
    for (auto& [number, grids] : columns) {
      for (GroupGrid& grid : grids) {
        std::set<int> fieldColumns;
        for (const PlacedCell& placed : grid.cells) {
          const Cell& cell = *placed.cell;
          if ((cell.kind == Cell::Kind::Field || cell.kind == Cell::Kind::Input) && cell.columns == 1)
            fieldColumns.insert(placed.column);
        }
        for (int column : fieldColumns)
          grid.columnWidths[static_cast<size_t>(column)] += share / static_cast<int>(fieldColumns.size());
      }
    }
  }

  // Lists take the height the page has left below the column's other groups.
  void GrowList(std::vector<GroupGrid>& grids) const {
    int height = kPageMargin;
    for (const GroupGrid& grid : grids) height += grid.Height() + kGroupGap;
    const int spare = pageHeight_ - height - kPageMargin + kGroupGap;
    for (GroupGrid& grid : grids) {
      if (grid.listRow >= 0 && spare > 0) {
        grid.rowHeights[static_cast<size_t>(grid.listRow)] += spare;
        return;
      }
    }
  }

  void Place(const GroupGrid& grid, int x, int y, int width) {
    if (grid.Framed()) Create(WC_BUTTONW, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, grid.group->title, 0,
                              units_.Pixels(x, y, width, grid.Height()));
    for (size_t index = 0; index < grid.cells.size(); ++index) {
      const PlacedCell& placed = grid.cells[index];
      const Cell& cell = *placed.cell;
      const ControlClass kind = ClassOf(cell.kind);
      if (!kind.name) continue;
      const bool keyed = HasAccessKey(grid.cells, index);
      const int cellX = x + grid.Side() + GroupGrid::Span(grid.columnWidths, 0, placed.column, kCellGap) +
                        (placed.column > 0 ? kCellGap : 0);
      const int cellY = y + grid.Top() + GroupGrid::Span(grid.rowHeights, 0, placed.row, kRowGap) +
                        (placed.row > 0 ? kRowGap : 0);
      // A text that wraps reaches to the group's right edge.
      const int cellWidth = cell.wraps ? x + width - grid.Side() - cellX
                                       : GroupGrid::Span(grid.columnWidths, placed.column, grid.reaches[index], kCellGap);
      int cellHeight = GroupGrid::Span(grid.rowHeights, placed.row, cell.rows, kRowGap);
      // A drop-down list's height includes its open list.
      if (cell.kind == Cell::Kind::Selector) cellHeight = kSelectorDropHeight;
      const DWORD centred = cell.kind == Cell::Kind::Label ? SS_CENTER : ES_CENTER;
      // A static control centred vertically keeps to one line.
      DWORD style = (cell.wraps ? kind.style & ~static_cast<DWORD>(SS_CENTERIMAGE) : kind.style) |
                    (cell.centred ? centred : 0);
      if (keyed && cell.kind == Cell::Kind::Label) style &= ~static_cast<DWORD>(SS_NOPREFIX);
      HWND control = Create(kind.name, style, kind.extendedStyle, keyed ? keys_.Marked(cell.text) : cell.text, cell.id,
                            units_.Pixels(cellX, cellY, cellWidth, cellHeight));
      if (cell.id != 0 && !arranging_) controls_.Add(cell.id, control);
    }
  }

  HWND Create(const wchar_t* className, DWORD style, DWORD extendedStyle, const std::string& text, int id,
              RECT rect) {
    if (arranging_) return Move(rect);
    HWND control = CreateWindowExW(extendedStyle, className, Wide(text).c_str(), style, rect.left, rect.top,
                                   rect.right - rect.left, rect.bottom - rect.top, page_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id == 0 ? -1 : id)),
                                   GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, SendMessageW(page_, WM_GETFONT, 0, 0), FALSE);
    controls_.Made(control);
    return control;
  }

  // The next control made before, in the same order, to its new place.
  HWND Move(RECT rect) {
    const std::vector<HWND>& made = controls_.InOrder();
    if (moved_ >= made.size()) return nullptr;
    HWND control = made[moved_++];
    SetWindowPos(control, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    return control;
  }

  HWND page_;
  Units units_;
  Win32Controls& controls_;
  const LeastWidths& least_;
  const bool arranging_;
  size_t moved_ = 0;
  AccessKeys keys_;
  int pageHeight_ = 0;
  int pageWidth_ = 0;
};

// The pixels across that control spends beside its text: frame, margins, and
// a drop-down list's button.
int Overhead(HWND control, bool selector) {
  RECT window{};
  GetWindowRect(control, &window);
  RECT text{};
  if (selector) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (!GetComboBoxInfo(control, &info)) return 0;
    constexpr int kItemInset = 2;  // the selection's focus frame and its gap, each side
    text = info.rcItem;
    InflateRect(&text, -kItemInset, 0);
  } else {
    SendMessageW(control, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
  }
  return (window.right - window.left) - (text.right - text.left);
}

// The widest text control shows: a field's own, a drop-down list's items.
int WidestText(HWND control, bool selector) {
  if (!selector) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return PixelWidth(control, text);
  }
  int widest = 0;
  const auto count = static_cast<int>(SendMessageW(control, CB_GETCOUNT, 0, 0));
  for (int item = 0; item < count; ++item) {
    const auto length = static_cast<size_t>(SendMessageW(control, CB_GETLBTEXTLEN, item, 0));
    std::wstring text(length + 1, L'\0');
    SendMessageW(control, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);
    widest = std::max(widest, PixelWidth(control, text));
  }
  return widest;
}

}  // namespace

void BuildLayout(HWND page, const Layout& layout, Win32Controls& controls) {
  const LeastWidths usual;
  Builder(page, controls, usual, false).Build(layout);
}

bool NeedsWidening(HWND page, HWND control, int id, LeastWidths& least) {
  wchar_t kind[32] = {};
  GetClassNameW(control, kind, 32);
  const bool selector = _wcsicmp(kind, WC_COMBOBOXW) == 0;
  if (!selector && _wcsicmp(kind, WC_EDITW) != 0) return false;
  RECT window{};
  GetWindowRect(control, &window);
  const int needed = WidestText(control, selector) + Overhead(control, selector);
  if (needed <= window.right - window.left) return false;
  // One unit more than rounding up: the grid maps each edge to pixels alone.
  int& width = least[id];
  width = std::max(width, Units(page).Across(needed) + 1);
  return true;
}

void ArrangeLayout(HWND page, const Layout& layout, Win32Controls& controls, const LeastWidths& least) {
  Builder(page, controls, least, true).Build(layout);
  // What the controls covered before is the page's to paint again.
  RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

}  // namespace kavrel::ui::win32
