// SPDX-License-Identifier: MIT
// What the main window does whatever the window system: the seven pages, the
// library's and the controller's versions in the status line, tab switching,
// reading the selected page again (F5), and the "Load Default" and "Save"
// buttons. A window system's main window gives it a MainWindowSurface and
// passes it the tab changes, the key and the clicks.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <set>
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

  // Creates the pages in tab order through the services' page surfaces; the
  // link is opened through port.
  MainWindowLogic(const Services& services, MainWindowSurface& window, LinkPort port = LibraryLinkPort());
  // The calls not started are dropped and the link closes on the controller
  // thread after the call under way.
  ~MainWindowLogic() override;
  MainWindowLogic(const MainWindowLogic&) = delete;
  MainWindowLogic& operator=(const MainWindowLogic&) = delete;

  // Shows page 0, the library's version, then opens the link and shows the
  // controller's versions; page 0 starts its refresh either way.
  void Start();
  LinkWatch::State Link() const { return link_->Link(); }
  bool LinkUp() const { return link_->Up(); }
  // The tab control's selection changed.
  void OnTabChanged();
  // The selected configuration page reads all its values again (F5).
  void OnRefresh();
  // The two buttons; a click while the button's work is under way is dropped.
  void OnLoadDefault();
  void OnSave();

  void SetStatusText(const std::string& text, const std::string& reason) override;
  std::string StatusText() const override;
  std::string Explain(int result) const override;

  Page* PageAt(int index) const;
  CConfigPage* ConfigPage(int index) const;
  CDialogConfigTab7* EventPage() const { return eventPage_.get(); }

 private:
  enum class Button { kLoadDefault, kSave };
  // Runs work unless the button's previous work is still under way; done
  // runs when the controller has answered.
  void OnButton(Button button, void (MainWindowLogic::*work)(std::function<void()> done));
  void LoadDefault(std::function<void()> done);
  void Save(std::function<void()> done);
  void MessageBox(const std::string& text, const std::string& reason = std::string());

  const Services& services_;
  MainWindowSurface& window_;
  std::shared_ptr<void> lifetime_ = std::make_shared<char>();
  std::unique_ptr<LinkWatch> link_;
  std::set<Button> busyButtons_;
  std::array<std::unique_ptr<CConfigPage>, kPageCount - 1> configPages_;
  std::unique_ptr<CDialogConfigTab7> eventPage_;
};

}  // namespace kavrel::ui
