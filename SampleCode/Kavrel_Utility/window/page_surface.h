// SPDX-License-Identifier: MIT
// A page's window as the page sees it, whatever the window system: controls
// created from a layout and reached by their numbers, texts in UTF-8.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "layout.h"

namespace kavrel::ui {

// A column of a report list: its heading and its width in pixels at the
// standard 96 dots per inch.
struct ListColumn {
  const char* heading;
  int width;
};

class PageSurface {
 public:
  virtual ~PageSurface() = default;

  // Creates the controls; once, before any other call.
  virtual void Build(const Layout& layout) = 0;

  // Text of a field, label, button or group box.
  virtual void SetText(int id, const std::string& text) = 0;
  virtual std::string Text(int id) const = 0;

  // Empties the selector, inserts items at positions 0, 1, ... and selects
  // one (-1: none).
  virtual void FillSelector(int id, const std::vector<std::string>& items, int selected) = 0;
  // -1 when nothing is selected.
  virtual int SelectedIndex(int id) const = 0;
  virtual int ItemCount(int id) const = 0;
  // Selects an item as the page does, not as the person: no OnChoose.
  virtual void SelectItem(int id, int index) = 0;

  virtual void ShowControl(int id, bool shown) = 0;
  virtual void EnableControl(int id, bool enabled) = 0;
  // A field whose value is no longer current: shown dimmed and described so
  // to screen readers, until the page writes it again with stale false.
  virtual void MarkStale(int id, bool stale) = 0;
  virtual bool IsVisible() const = 0;

  // What runs when the person clicks a button or chooses a selector's item.
  virtual void OnClick(int id, std::function<void()> clicked) = 0;
  virtual void OnChoose(int id, std::function<void()> chosen) = 0;

  // A list box's entries.
  virtual int EntryCount(int id) const = 0;
  virtual void DeleteEntry(int id, int position) = 0;
  virtual void InsertEntry(int id, int position, const std::string& text) = 0;
  // Makes the entry the caret entry and scrolls it into view.
  virtual void ShowEntry(int id, int position) = 0;

  // A report list's columns and rows.
  virtual void SetColumns(int id, const std::vector<ListColumn>& columns) = 0;
  virtual void ClearRows(int id) = 0;
  virtual void AddRow(int id, const std::vector<std::string>& texts) = 0;

  // Paints what changed at once, before the page waits for the controller.
  virtual void Repaint() = 0;
};

// Makes the windows of pages.
class PageSurfaces {
 public:
  virtual ~PageSurfaces() = default;
  virtual std::unique_ptr<PageSurface> Create() = 0;
};

}  // namespace kavrel::ui
