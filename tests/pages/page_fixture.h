// SPDX-License-Identifier: MIT
// One configuration page of the utility against the simulator, on either
// window backend: the test fires the page's timers, chooses selector items,
// clicks buttons and reads fields. Also the main window's "Load Default" with
// a page's tab selected.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Kavrel.h"
#include "config_page.h"
#include "controller_line.h"
#include "fake_services.h"
#include "main_window_logic.h"
#include "page_backend.h"
#include "status_line.h"

namespace kavrel::test {

// Names a parameterised test after its case's name field.
struct CaseName {
  template <typename Info>
  std::string operator()(const Info& test) const {
    return test.param.name;
  }
};

// Written into every field before a step, so a test sees which fields it wrote.
inline const std::string kUnwritten = "-";

// The status line of a page that has no main window.
struct RecordingStatus : ui::StatusLine {
  void SetStatusText(const std::string& message, const std::string& why) override {
    text = message;
    reason = why;
  }
  std::string StatusText() const override { return text; }
  std::string text = "unchanged";
  std::string reason;
};

// What one click of a page's button does.
struct ButtonCase {
  const char* name;
  std::map<int, int> selections;      // selector: item chosen before the click
  std::vector<std::string> commands;  // simulator lines before the click
  int button;
  const char* status;                        // the status line afterwards
  size_t requests;                           // frames the click sends
  std::map<int, const char*> fields;         // fields written; all others keep their text
  std::map<std::string, std::string> items;  // simulator items afterwards
};
inline void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }

// The texts of a refresh after simulator lines have set the controller's
// values: the page's texts of the simulator's defaults, with these changes.
struct RefreshCase {
  const char* name;
  std::vector<std::string> commands;
  std::map<int, const char*> changes;
};
inline void PrintTo(const RefreshCase& c, std::ostream* os) { *os << c.name; }

// How a refresh runs on a page: the fields each step writes, in order, and
// the texts of the simulator's defaults.
struct RefreshPlan {
  std::vector<int> fields;
  std::vector<std::set<int>> steps;
  std::map<int, const char*> defaults;
};

// "Load Default" on the main window with a page's tab selected: the texts
// before (after the simulator lines) and after, while selectors keep the
// items chosen in between.
struct LoadDefaultCase {
  int tab;
  std::vector<std::string> commands;
  std::map<int, const char*> before;
  std::map<int, int> selections;
  std::map<int, const char*> after;
};

template <typename PageClass>
class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Connect(), RESULT_OK);
    page = std::make_unique<PageClass>(ui::PageContext{fakes.services, &status});
  }
  void TearDown() override {
    fakes.Settle();
    page.reset();
    Disconnect();
  }

  FakeTimers& Timers() { return fakes.timers.Of(page.get()); }
  // The tab selected: the page's start-refresh entry, and its calls back.
  void StartRefresh() {
    page->StartRefresh();
    fakes.Settle();
  }
  std::string Text(int id) const { return page->Text(id); }
  // As the person chooses: the selector keeps the item from then on.
  void Select(int selector, int index) { Choose(*page, selector, index); }
  std::vector<std::string> Items(int selector) const { return test::Items(*page, selector); }
  // Clicks and waits until the button's library calls have come back.
  void Click(int button) {
    test::Click(*page, button);
    fakes.Settle();
  }
  void MarkUnwritten(const std::vector<int>& fields) {
    for (int field : fields) page->SetText(field, kUnwritten);
  }
  void Commands(const std::vector<std::string>& commands) {
    for (const std::string& command : commands) line.Command(command);
  }

  // Runs the whole refresh sequence; the fields each step wrote, in order.
  std::vector<std::set<int>> RefreshSteps(const std::vector<int>& fields) {
    MarkUnwritten(fields);
    StartRefresh();
    std::vector<std::set<int>> steps;
    std::set<int> written;
    while (Timers().Fire(CConfigPage::kRefreshTimer)) {
      std::set<int>& step = steps.emplace_back();
      for (int field : fields) {
        if (Text(field) != kUnwritten && written.insert(field).second) step.insert(field);
      }
    }
    return steps;
  }

  void ExpectFields(const std::vector<int>& fields, const std::map<int, const char*>& expected) {
    for (int field : fields) {
      auto found = expected.find(field);
      EXPECT_EQ(Text(field), found == expected.end() ? kUnwritten : std::string(found->second)) << field;
    }
  }

  // Runs the refresh after the case's commands with the selectors set to
  // other items first; checks the steps, the texts, the period between two
  // reads and that the selectors kept their items.
  void RunRefreshCase(const RefreshCase& c, const RefreshPlan& plan, const std::map<int, int>& otherItems) {
    Commands(c.commands);
    for (const auto& [selector, index] : otherItems) Select(selector, index);

    EXPECT_EQ(RefreshSteps(plan.fields), plan.steps);

    std::map<int, const char*> expected = plan.defaults;
    for (const auto& [field, text] : c.changes) expected[field] = text;
    ExpectFields(plan.fields, expected);
    std::vector<std::pair<int, int>> refreshStarts;
    for (const auto& start : Timers().Starts()) {
      if (start.first == CConfigPage::kRefreshTimer) refreshStarts.push_back(start);
    }
    std::vector<std::pair<int, int>> periods(plan.steps.size(), {CConfigPage::kRefreshTimer, 100});
    periods.front().second = 0;
    EXPECT_EQ(refreshStarts, periods);
    for (const auto& [selector, index] : otherItems) EXPECT_EQ(page->SelectedIndex(selector), index) << selector;
  }

  // Clicks the case's button after its selections and commands; checks the
  // status line, the frames sent, the fields written and the simulator.
  // The page's values are read first: selectors that show a read value have
  // no choice before.
  void RunButtonCase(const ButtonCase& c, const std::vector<int>& fields) {
    StartRefresh();
    Timers().FireUntilStopped(CConfigPage::kRefreshTimer);
    ClickCase(c, fields);
  }

  // The same on the page as it stands, read or not.
  void ClickCase(const ButtonCase& c, const std::vector<int>& fields) {
    for (const auto& [selector, index] : c.selections) Select(selector, index);
    Commands(c.commands);
    MarkUnwritten(fields);
    const size_t requests = line.Requests();

    Click(c.button);

    EXPECT_EQ(status.text, c.status);
    EXPECT_EQ(line.Requests(), requests + c.requests);
    ExpectFields(fields, c.fields);
    for (const auto& [item, value] : c.items) EXPECT_EQ(line.Command("get " + item), value) << item;
  }

  ControllerLine line;
  FakeServices fakes;
  RecordingStatus status;
  std::unique_ptr<PageClass> page;
};

// The main window's logic on a window of the test's, with one page's tab
// selected and its refresh run.
class WindowOnTab : public ui::MainWindowSurface {
 public:
  WindowOnTab(FakeServices& fakes, int tab) : fakes_(fakes), logic_(fakes.services, *this), tab_(tab) {
    logic_.Start();
    fakes_.Settle();
    selected_ = tab;
    logic_.OnTabChanged();
    fakes_.Settle();
    FinishRefresh();
  }

  CConfigPage& page() const { return *logic_.ConfigPage(tab_); }
  void FinishRefresh() { fakes_.timers.Of(&page()).FireUntilStopped(CConfigPage::kRefreshTimer); }
  void LoadDefault() {
    logic_.OnLoadDefault();
    fakes_.Settle();
    FinishRefresh();
  }

  void ShowStatus(const std::string& text, const std::string&) override { status_ = text; }
  std::string ShownStatus() const override { return status_; }
  int SelectedTab() const override { return selected_; }
  void SelectTab(int index) override { selected_ = index; }
  void ShowPage(int, bool) override {}

 private:
  FakeServices& fakes_;
  std::string status_;
  int selected_ = -1;
  ui::MainWindowLogic logic_;
  int tab_;
};

// Runs the case on a new window; the page, for checks of the test's own.
inline void RunLoadDefaultCase(const LoadDefaultCase& c, const std::function<void(CConfigPage&)>& more = {}) {
  ControllerLine line;
  FakeServices fakes;
  for (const std::string& command : c.commands) line.Command(command);
  WindowOnTab window(fakes, c.tab);
  CConfigPage& page = window.page();
  for (const auto& [field, text] : c.before) EXPECT_EQ(page.Text(field), text) << field;
  for (const auto& [selector, index] : c.selections) Choose(page, selector, index);

  window.LoadDefault();

  EXPECT_EQ(fakes.modals.messages, std::vector<std::string>{"Load default success."});
  for (const auto& [field, text] : c.after) EXPECT_EQ(page.Text(field), text) << field;
  for (const auto& [selector, index] : c.selections) EXPECT_EQ(page.SelectedIndex(selector), index) << selector;
  if (more) more(page);
}

}  // namespace kavrel::test
