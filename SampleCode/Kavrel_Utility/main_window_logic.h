// SPDX-License-Identifier: MIT
// What the main window does whatever the window system: the seven pages, the
// library's and the controller's versions in the status line, tab switching,
// and the "Load Default" and "Save" buttons. A window system's main window
// gives it a MainWindowSurface and passes it the tab changes and clicks.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "link_watch.h"
#include "page.h"
#include "services.h"
#include "status_line.h"

class CConfigPage;
class CDialogConfigTab7;

namespace kavrel::ui {

// The library's version as the status line first shows it: "DLL ver : 1.0".
std::string DllVersionText();
// The controller's parts of the version line, each after ", ", read on the
// controller thread; missed is set when one of them could not be read.
std::string ControllerVersionsText(bool& missed);

// The captions of the main window's tabs, in tab order.
constexpr const char* kTabCaptions[] = {"Config 1", "Config 2", "Config 3", "G-Sensor",
                                        "Battery",  "PoE",      "System Event"};

// Pages that "Load Default" re-arms: the ones showing settings it changes.
constexpr int kRearmedPages[] = {0, 1, 2};

// What the two controller-wide buttons need from a main window.
struct ButtonTargets {
  std::function<void(const std::string& text, const std::string& reason)> messageBox;
  std::function<void(const std::string& text, const std::string& reason)> status;
  std::function<CConfigPage*(int index)> page;
  std::function<int()> selectedTab;
};

// "Load Default": after success and its message box, the pages showing the
// settings it changed read them again, the selected one at once. done runs
// when the controller has answered; nothing runs once lifetime has expired.
void RunLoadDefault(const Services& services, std::weak_ptr<void> lifetime, ButtonTargets window,
                    std::function<void()> done);
// "Save": the trace console cleared, the settings written to flash, the
// outcome in the status line.
void RunSave(const Services& services, std::weak_ptr<void> lifetime, ButtonTargets window,
             std::function<void()> done);

class MainWindowSurface {
 public:
  virtual ~MainWindowSurface() = default;
  // Replaces the status line's text and the reason under it.
  virtual void ShowStatus(const std::string& text, const std::string& reason) = 0;
  virtual std::string ShownStatus() const = 0;
  // -1 when no tab is selected.
  virtual int SelectedTab() const = 0;
  virtual void SelectTab(int index) = 0;
  virtual void ShowPage(int index, bool shown) = 0;
};

class MainWindowLogic : public StatusLine {
 public:
  static constexpr int kPageCount = 7;
  static constexpr int kEventPage = 6;

  // Creates the pages in tab order through the services' page surfaces.
  MainWindowLogic(const Services& services, MainWindowSurface& window);
  // The calls not started are dropped and the link closes on the controller
  // thread after the call under way.
  ~MainWindowLogic() override;
  MainWindowLogic(const MainWindowLogic&) = delete;
  MainWindowLogic& operator=(const MainWindowLogic&) = delete;

  // Shows page 0, the library's version, then opens the link and shows the
  // controller's versions; page 0 starts its refresh either way.
  void Start();
  LinkWatch::State Link() const { return link_->Link(); }
  // The tab control's selection changed.
  void OnTabChanged();
  // The two buttons; done runs when the controller has answered.
  void OnLoadDefault(std::function<void()> done);
  void OnSave(std::function<void()> done);

  void SetStatusText(const std::string& text, const std::string& reason) override;
  std::string StatusText() const override;
  std::string Explain(int result) const override;

  Page* PageAt(int index) const;
  CConfigPage* ConfigPage(int index) const;

 private:
  void MessageBox(const std::string& text, const std::string& reason = std::string());
  ButtonTargets Targets();

  const Services& services_;
  MainWindowSurface& window_;
  std::shared_ptr<void> lifetime_ = std::make_shared<char>();
  std::unique_ptr<LinkWatch> link_;
  std::array<std::unique_ptr<CConfigPage>, kPageCount - 1> configPages_;
  std::unique_ptr<CDialogConfigTab7> eventPage_;
};

}  // namespace kavrel::ui
