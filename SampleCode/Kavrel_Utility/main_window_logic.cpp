// SPDX-License-Identifier: MIT
#include "main_window_logic.h"

#include <cstdio>

#include "Kavrel.h"
#include "catalogue_read.h"
#include "controller_worker.h"
#include "dialogconfigtab1.h"
#include "dialogconfigtab2.h"
#include "dialogconfigtab3.h"
#include "dialogconfigtab4.h"
#include "dialogconfigtab5.h"
#include "dialogconfigtab6.h"
#include "dialogconfigtab7.h"
#include "result_texts.h"

namespace kavrel::ui {

namespace {

// The controller's parts of the version line, each a catalogue item's field.
struct VersionPart {
  const char* label;
  const char* item;
  const char* field;
};

// The order here is the order in the version line, and item and field are the names AskItem and
// FieldText look up. With a failed second read the parts come out as ", PCB : ..., MCU DTP : ?,
// MCU BL : ...".
const VersionPart kVersionParts[] = {
    {"PCB : ", "hw-version", "hw-version"},
    {"MCU DTP : ", "dtp-version", "dtp-version"},
    {"MCU BL : ", "bl-version", "bl-version"},
};

// Asks the controller for one item and blocks until the call returns. A failed read still gives
// the label, followed by kReadFailed, so one missing part does not hide the others.
std::string VersionPartText(const VersionPart& part, bool& missed) {
  Values nVersion{};
  const bool ok = AskItem(part.item)(nVersion) == RESULT_OK;
  // Only ever turns missed on: a later part that reads well must not clear an earlier failure. The
  // caller sets the starting value.
  missed = missed || !ok;
  return part.label + (ok ? FieldText(part.item, part.field)(nVersion[0]) : std::string(kReadFailed));
}

// Gives every page class a creator of the same signature, so that the constructor can keep them in
// one array of function pointers.
template <typename PageClass>
std::unique_ptr<CConfigPage> MakePage(const PageContext& context) {
  return std::make_unique<PageClass>(context);
}

}  // namespace

std::string DllVersionText() {
  int nMajorVersion = 0;
  int nMinorVersion = 0;
  Get_DLL_Version(&nMajorVersion, &nMinorVersion);
  // Ten characters of text, two ints of at most 11 characters, the dot and the terminator make 34
  // bytes, so 48 is enough.
  char text[48];
  std::snprintf(text, sizeof text, "DLL ver : %d.%d", nMajorVersion, nMinorVersion);
  return text;
}

std::string ControllerVersionsText(bool& missed) {
  std::string versions;
  // Each part brings its own leading ", " so the result can be appended straight to the library's
  // version text.
  for (const VersionPart& part : kVersionParts) versions += ", " + VersionPartText(part, missed);
  return versions;
}

// Each page initialises as it is created: before the link opens, the System
// Event page registers the callbacks so no event of the link is missed.
MainWindowLogic::MainWindowLogic(const Services& services, MainWindowSurface& window, LinkPort port)
    : services_(services), window_(window) {
  // These functions hold this and look the pages up at each call, so they can be made before the
  // pages exist; ConfigPage gives null until a page is created.
  LinkWindow link{[this](const std::string& text, const std::string& reason) { window_.ShowStatus(text, reason); },
                  [this] { return window_.ShownStatus(); }, [this] { return window_.SelectedTab(); },
                  [this](int index) { return ConfigPage(index); },
                  [this](const std::string& text, const std::string& reason) { MessageBox(text, reason); }};
  // Comes before the pages: they receive this as their status line, and SetStatusText and Explain
  // go straight through link_.
  link_ = std::make_unique<LinkWatch>(services_, this, std::move(link), std::move(port));
  const PageContext context{services_, this};
  using Factory = std::unique_ptr<CConfigPage> (*)(const PageContext&);
  // The position is the tab index. The loop below runs over configPages_, so this list needs one
  // entry for each of its kPageCount - 1 slots.
  const Factory factories[] = {MakePage<CDialogConfigTab1>, MakePage<CDialogConfigTab2>,
                               MakePage<CDialogConfigTab3>, MakePage<CDialogConfigTab4>,
                               MakePage<CDialogConfigTab5>, MakePage<CDialogConfigTab6>};
  for (size_t i = 0; i < configPages_.size(); ++i) configPages_[i] = factories[i](context);
  eventPage_ = std::make_unique<CDialogConfigTab7>(context);
}

MainWindowLogic::~MainWindowLogic() {
  // Goes first, while the pages still exist. Left to member destruction, link_ would outlive the
  // pages its window functions reach.
  link_.reset();
  // Finish only queues this and returns, so the function may run after the window is gone and
  // captures nothing of it.
  services_.worker.Finish([] {
    Disconnect();
    return RESULT_OK;
  });
}

void MainWindowLogic::Start() {
  window_.SelectTab(0);
  for (int i = 0; i < kPageCount; ++i) window_.ShowPage(i, i == 0);
  link_->Open([this] { ConfigPage(0)->StartRefresh(); });
}

void MainWindowLogic::OnTabChanged() {
  // Drops what the page just left had to say, before the new page can write its own text.
  SetStatusText("", "");
  int selected = window_.SelectedTab();
  // No selection (-1) or an index past the last tab falls back to tab 0, and the tab control is
  // moved to agree with the page shown.
  if (selected < 0 || selected >= kPageCount) {
    selected = 0;
    window_.SelectTab(selected);
  }
  for (int i = 0; i < kPageCount; ++i) window_.ShowPage(i, i == selected);
  CConfigPage* page = ConfigPage(selected);
  // The System Event tab, index 6, has no configuration page and so nothing to refresh.
  if (!page) return;
  page->StartRefresh();
  link_->PageSelected(*page);
}

void MainWindowLogic::OnRefresh() {
  if (CConfigPage* page = ConfigPage(window_.SelectedTab())) page->Reload(true);
}

void MainWindowLogic::OnLoadDefault() { OnButton(Button::kLoadDefault, &MainWindowLogic::LoadDefault); }

void MainWindowLogic::OnSave() { OnButton(Button::kSave, &MainWindowLogic::Save); }

void MainWindowLogic::OnButton(Button button, void (MainWindowLogic::*work)(std::function<void()> done)) {
  // A button stays in the set until its work calls done, so each work function has to call it on
  // failure too. The two buttons are tracked apart: Save can be clicked while Load Default runs,
  // and its call waits in the worker's queue.
  if (!busyButtons_.insert(button).second) return;
  (this->*work)([this, button] { busyButtons_.erase(button); });
}

// After success and its message box, the pages showing the settings it
// changed read them again, the selected one at once.
void MainWindowLogic::LoadDefault(std::function<void()> done) {
  // With lifetime_ as the context, a completion arriving after the window's destruction is
  // skipped, so the captured this is not used then.
  services_.worker.Post(
      lifetime_, [] { return SetLoadDefault(); },
      [this, done = std::move(done)](int result) {
        done();
        if (result != RESULT_OK) {
          MessageBox("Load default failed!!!", vocabulary::DescribeResult(result));
          return;
        }
        MessageBox("Load default success.");
        // All the pages are re-armed before one starts reading. With tab 1 selected, pages 0 to 2
        // are re-armed and page 1 reads now; with tab 4 selected none does, and each starts when
        // OnTabChanged next shows it.
        for (int index : kRearmedPages) ConfigPage(index)->Rearm();
        const int selected = window_.SelectedTab();
        for (int index : kRearmedPages) {
          if (index == selected) ConfigPage(index)->StartRefresh();
        }
      });
}

// The trace console cleared, the settings written to flash, the outcome in
// the status line.
void MainWindowLogic::Save(std::function<void()> done) {
  // Happens at the click, before the call is queued, so the trace of this save is not wiped by its
  // own completion.
  services_.console.Clear();
  services_.worker.Post(
      lifetime_, [] { return SetFlashUpdate(); },
      [this, done = std::move(done)](int result) {
        done();
        if (result == RESULT_OK) {
          SetStatusText("Update Flash Success.", "");
        } else {
          SetStatusText("Update Flash Failed!!!", vocabulary::DescribeResult(result));
        }
      });
}

// While the controller is silent or gone, an emptied status line says so.
void MainWindowLogic::SetStatusText(const std::string& text, const std::string& reason) {
  link_->SetStatus(text, reason);
}

std::string MainWindowLogic::StatusText() const { return window_.ShownStatus(); }

std::string MainWindowLogic::Explain(int result) const { return link_->Explain(result); }

Page* MainWindowLogic::PageAt(int index) const {
  if (index == kEventPage) return eventPage_.get();
  return ConfigPage(index);
}

CConfigPage* MainWindowLogic::ConfigPage(int index) const {
  // Six slots make 0 to 5 valid; -1 and the event page's 6 give null, which callers taking the
  // selected tab rely on.
  if (index < 0 || index >= static_cast<int>(configPages_.size())) return nullptr;
  return configPages_[static_cast<size_t>(index)].get();
}

void MainWindowLogic::MessageBox(const std::string& text, const std::string& reason) {
  services_.modals.MessageBox(this, text, reason);
}

}  // namespace kavrel::ui
