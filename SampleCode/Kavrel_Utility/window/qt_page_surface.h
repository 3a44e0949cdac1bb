// SPDX-License-Identifier: MIT
// The Qt backend of a page's window: a widget whose controls are built from
// the page's layout, reached by number.
#pragma once

#include <QWidget>
#include <memory>

#include "controls.h"
#include "page.h"
#include "page_surface.h"

namespace kavrel::ui {

// Gives a page its window as a Qt widget and carries out calls that name a control by number.
// Lookups go through the one map, controls_, which Control reads and ControlAs narrows to a widget
// type. The page code sees only the PageSurface side; Qt code that needs the widget itself takes
// it from QtSurfaceOf.
class QtPageSurface : public QWidget, public PageSurface {
  Q_OBJECT

 public:
  QtPageSurface();

  QWidget* Control(int id) const { return controls_.Find(id); }
  template <typename T>
  T* ControlAs(int id) const {
    // qobject_cast gives null when the control is of another type than T, so check the result
    // before using it.
    return qobject_cast<T*>(Control(id));
  }

  void Build(const Layout& layout) override;
  void SetText(int id, const std::string& text) override;
  std::string Text(int id) const override;
  void FillSelector(int id, const std::vector<std::string>& items, int selected) override;
  int SelectedIndex(int id) const override;
  int ItemCount(int id) const override;
  void SelectItem(int id, int index) override;
  void ShowControl(int id, bool shown) override;
  void EnableControl(int id, bool enabled) override;
  void MarkStale(int id, bool stale) override;
  // Qt counts a widget as visible only when its ancestors are shown too, so a page inside a hidden
  // window reports false.
  bool IsVisible() const override { return isVisible(); }
  void OnClick(int id, std::function<void()> clicked) override;
  void OnChoose(int id, std::function<void()> chosen) override;
  int EntryCount(int id) const override;
  void DeleteEntry(int id, int position) override;
  void InsertEntry(int id, int position, const std::string& text) override;
  void ShowEntry(int id, int position) override;
  void SetColumns(int id, const std::vector<ListColumn>& columns) override;
  void ClearRows(int id) override;
  void AddRow(int id, const std::vector<std::string>& texts) override;
  void Repaint() override;

 private:
  ControlMap controls_;
};

class QtPageSurfaces : public PageSurfaces {
 public:
  // The widget starts without a Qt parent and belongs to the returned pointer; if it is given a
  // parent later, it must be destroyed before that parent, which would delete it too.
  std::unique_ptr<PageSurface> Create() override { return std::make_unique<QtPageSurface>(); }
};

// The widget of a page built on the Qt backend.
QtPageSurface& QtSurfaceOf(const Page& page);

}  // namespace kavrel::ui
