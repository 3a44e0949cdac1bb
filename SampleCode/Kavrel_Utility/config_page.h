// SPDX-License-Identifier: MIT
// The configuration page: display fields filled by a timed refresh sequence
// that reads the controller one query at a time, selectors whose selected
// index is the value to send, and buttons that send one setting each and
// report the outcome in the status line.
//
// How a page declares itself. A page is tables handed to Declare() from its
// constructor; the base class builds the controls, fills the selectors, runs
// the reads and wires the buttons. Page code is written only where a page
// leaves the pattern. For example, the GPO and GPI rows of a page:
//
//   enum ReadIndex { kReadGpo, kReadGpi };                 // positions in reads
//   const ValueText level = Table({"Low", "High"});
//
//   PageTables tables;
//   tables.layout = {                                      // group boxes of grid rows
//       {"GPO", 0, {{Label("GPO1 :"), Field(1001), Selector(1013), Button(1002, "Set").Rows(2)},
//                   {Label("GPO2 :"), Field(1004), Selector(1014)}}},
//       {"GPI", 0, {{Label("GPI1 :"), Field(1007), Empty(), Button(1003, "Get")}}}};
//   tables.selectors = {{1013, {"Low", "High"}, 1},        // filled in this order
//                       {1014, {"Low", "High"}, 1}};
//   tables.reads = {                                       // the refresh sequence, in order
//       {Ask(GetMDOStatus), {Show(1001, 0, level), Show(1004, 1, level)}},
//       {Ask(GetMDIStatus), {Show(1007, 0, level)}}};
//   tables.settings = {{1002, Send(SetMDOControl, Sel(1013), Sel(1014), Fixed(0), Fixed(0)),
//                       "Set MDO Success.", "Set MDO Failed!!!", kReadGpo}};
//   tables.readButtons = {{1003, kReadGpi}};
//   tables.timing = {100};                                 // step period, polling period
//   Declare(std::move(tables));
//
// - Every library call runs on the controller thread (controller_worker.h):
//   a query fills its Values there and the page writes its fields when the
//   completion comes back to the user-interface thread. Steps, buttons and
//   polling go on from completions, so nothing waits on the controller here.
// - Layout: each Group is a group box (no frame with an empty title) in a
//   column of the page; each row is a list of cells placed left to right. A
//   button shared by several rows spans them with .Rows(n). Numbered controls
//   are reached by number through the page's surface (page_surface.h), with
//   SetText(id, text), SelectedIndex(id) and ShowControl(id, shown), texts in
//   UTF-8; the Qt backend names them "control<number>".
// - A Read is a query and the fields it owns. Ask(fn) calls a query whose
//   parameters are all int*, Ask(fn, first) one with a leading int (such as a
//   module index); other queries are a lambda over Values (run on the
//   controller thread: it may use only what it captured). Show(field, value,
//   text) writes values[value] through a ValueText on RESULT_OK, and the
//   failure text ("?" unless given; kKeep keeps the field) otherwise.
//   .Into(selector) makes the first good read of the value choose the
//   selector's item, unless the person chose one first. onSuccess does more
//   after a good read (rows shown or hidden); Custom(fn) makes a step that is
//   page code and calls its Finished with the result.
// - A value the controller's catalogue describes is read with ReadItem()
//   (catalogue_read.h): the page names the item and its fields, and the
//   item's getter and the fields' formats do the rest. Ask() and Show() are
//   for the reads the catalogue does not describe as the page makes them.
// - A Setting is a button, Send(fn, args...) with one Sel(selector[, offset])
//   or Fixed(value) per parameter, the success and failure messages, and the
//   read to run after success (kNoRead for none).
// - ReadButtons run a read and write no status; ActionButtons run page code.
//   A button whose work is under way ignores further clicks until it ends.
// - Timing: the step period of the sequence. sequenceLength: how many of the
//   reads form the sequence (all by default); the others are for polling.
// - Polling: the period of timer 2 and its phases, one per tick in turn, each
//   a list of reads. A polling page starts timer 2 with StartPolling(first
//   period), from StartRefresh() or OnSequenceEnd(). A phase that fails
//   pauses the polling: a probe every kProbeMs runs the next phase until one
//   succeeds (the main window says that the controller is silent).
// - A read that gets no answer (time-out, link gone) is missed; when the
//   controller stops answering, every value shown is marked stale. ReadAgain()
//   reads both kinds again, as the main window asks when the controller
//   answers again. A setting that timed out reads its item at once, so the
//   page shows what the controller did with the late request, and once more
//   when the controller is found answering (CheckTimedOutSettings()).
// - A selector that a read sets (.Into) shows no choice until a value is read
//   or the person chooses one, and a setting button stays disabled while one
//   of its selectors has no choice.
// - RunReads() runs a series with pauses between the calls, taken on the
//   controller thread.
// - A page with its own start-refresh entry overrides StartRefresh() and
//   builds it from TakeFirstShow() and StartSequence().
// - Library callbacks reach a page through a CallbackTarget (callback_target.h)
//   and the page's UiHandoff, as the System Event page does.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "page.h"
#include "value_text.h"

namespace kavrel::ui {

// The out-parameters of one query, set to 0 before each call.
using Values = std::array<int, 8>;
// Runs on the controller thread.
using Query = std::function<int(Values& values)>;
// A step's or a button's end, on the user-interface thread, with the library's
// result (the first that was not RESULT_OK in a series).
using Finished = std::function<void(int result)>;

template <typename... Out, size_t... I>
int AskInto(int (*query)(Out*...), Values& values, std::index_sequence<I...>) {
  return query(&values[I]...);
}

template <typename... Out>
Query Ask(int (*query)(Out*...)) {
  static_assert((std::is_same_v<Out, int> && ...), "int out-parameters only");
  static_assert(sizeof...(Out) <= std::tuple_size_v<Values>, "too many out-parameters");
  return [query](Values& values) { return AskInto(query, values, std::index_sequence_for<Out...>{}); };
}

template <typename... Out, size_t... I>
int AskInto(int (*query)(int, Out*...), int first, Values& values, std::index_sequence<I...>) {
  return query(first, &values[I]...);
}

template <typename... Out>
Query Ask(int (*query)(int, Out*...), int first) {
  static_assert((std::is_same_v<Out, int> && ...), "int out-parameters only");
  static_assert(sizeof...(Out) <= std::tuple_size_v<Values>, "too many out-parameters");
  return [query, first](Values& values) {
    return AskInto(query, first, values, std::index_sequence_for<Out...>{});
  };
}

// A failure text that leaves the field as it was.
constexpr const char* kKeep = nullptr;

// One display field a read writes, and the selector it may set.
struct Output {
  int field = 0;
  int value = 0;  // position in Values
  ValueText text;
  const char* failure = kReadFailed;
  int selector = 0;        // 0: none
  int selectorOffset = 0;  // the selector's item is value - offset

  Output Into(int selectorId, int offset = 0) const {
    Output output = *this;
    output.selector = selectorId;
    output.selectorOffset = offset;
    return output;
  }
};

inline Output Show(int field, int value, ValueText text, const char* failure = kReadFailed) {
  return {field, value, std::move(text), failure};
}

using Step = std::function<void(Finished done)>;

struct Read {
  Read(Query ask, std::vector<Output> shown, std::function<void(const Values& values)> then = {})
      : query(std::move(ask)), outputs(std::move(shown)), onSuccess(std::move(then)) {}
  explicit Read(Step step) : custom(std::move(step)) {}

  Query query;
  std::vector<Output> outputs;
  std::function<void(const Values& values)> onSuccess;
  Step custom;
};

inline Read Custom(Step step) { return Read(std::move(step)); }

// One argument of a setting: a selector's selected index plus an offset, or a
// fixed value.
struct Arg {
  int selector = 0;
  int value = 0;
};

inline Arg Sel(int selector, int offset = 0) { return {selector, offset}; }
inline Arg Fixed(int value) { return {0, value}; }

using Command = std::function<int(const std::vector<int>& args)>;

struct Sending {
  Command command;
  std::vector<Arg> args;
};

template <typename... P, size_t... I>
int SendFrom(int (*setting)(P...), const std::vector<int>& args, std::index_sequence<I...>) {
  return setting(args[I]...);
}

template <typename... P, typename... A>
Sending Send(int (*setting)(P...), A... args) {
  static_assert(sizeof...(P) == sizeof...(A), "one argument per parameter");
  static_assert((std::is_same_v<A, Arg> && ...), "arguments are Sel() or Fixed()");
  return {[setting](const std::vector<int>& values) {
            return SendFrom(setting, values, std::index_sequence_for<P...>{});
          },
          {args...}};
}

constexpr int kNoRead = -1;

struct Setting {
  Setting(int id, Sending sending, const char* successText, const char* failureText, int read = kNoRead)
      : button(id), send(std::move(sending)), success(successText), failure(failureText), readAfter(read) {}

  int button;
  Sending send;
  const char* success;
  const char* failure;
  int readAfter;
};

struct ReadButton {
  int button = 0;
  int read = 0;
};

struct ActionButton {
  int button = 0;
  Step action;
};

struct SelectorItems {
  int selector = 0;
  TextList items;
  int selected = 0;
};

struct Timing {
  Timing(int step = 100) : stepMs(step) {}

  int stepMs;
};

struct Polling {
  int periodMs = 0;  // 0: the page does not poll
  std::vector<std::vector<int>> phases;
};

struct PageTables {
  Layout layout;
  std::vector<SelectorItems> selectors;
  std::vector<Read> reads;
  int sequenceLength = -1;  // -1: every read
  std::vector<Setting> settings;
  std::vector<ReadButton> readButtons;
  std::vector<ActionButton> actions;
  Timing timing;
  Polling polling;
};

}  // namespace kavrel::ui

class CConfigPage : public kavrel::ui::Page {
 public:
  static constexpr int kRefreshTimer = 1;
  static constexpr int kPollTimer = 2;
  // While polling is paused, the period of the probe that may resume it.
  static constexpr int kProbeMs = 3000;

  // Start-refresh entry, called when the page's tab is selected: the first
  // time (and the first time after Rearm) it starts the refresh sequence.
  virtual void StartRefresh();
  // Re-arm entry: the next start-refresh reads every value again.
  void Rearm() { m_nFirstShow = 0; }
  // The link is back: the values are read again, at once when visible, else
  // at the next selection.
  virtual void Reload(bool visible);

  // The controller answers again after a silence: reads what the page missed
  // and what it showed before, unless its refresh sequence is under way.
  void ReadAgain();
  // The controller stopped answering or is gone: the values shown are no
  // longer current.
  void MarkValuesStale();
  // The controller answers after a call got no reply: reads once more the
  // items of settings that timed out and whose read went unanswered too.
  void CheckTimedOutSettings();

  unsigned FirstShow() const { return m_nFirstShow; }
  unsigned RefreshStep() const { return m_nRefreshStep; }
  // The refresh sequence has started and not yet run its last read.
  bool SequenceRunning() const;
  bool PollingPaused() const { return m_bPollPaused; }

 protected:
  explicit CConfigPage(const kavrel::ui::PageContext& context);

  // Builds the controls, fills the selectors and wires the buttons; once,
  // from the page's constructor.
  void Declare(kavrel::ui::PageTables tables);

  // For pages with their own start-refresh entry: sets the first-show flag and
  // the refresh step to 0, false (and nothing changed) when the flag was set.
  bool TakeFirstShow();
  // Starts the refresh sequence with its first read as soon as the
  // user-interface thread is idle.
  void StartSequence();

  // Runs call on the controller thread, then done with its result here.
  void Post(std::function<int()> call, std::function<void(int result)> done);
  // Runs one read; then gets its query's result (a page-code step gives its own).
  void RunRead(int read, kavrel::ui::Finished then = {});
  // Runs reads one after another, pausing pauseMs between two calls.
  void RunReads(const std::vector<int>& reads, int pauseMs, kavrel::ui::Finished then = {});
  // The failure text of a setting in the status line, with why it failed.
  void ReportFailure(const char* text, int result);

  // Timer 2: first event after firstPeriodMs, then every polling period.
  void StartPolling(int firstPeriodMs);
  // After the last read of the refresh sequence.
  virtual void OnSequenceEnd() {}

  void OnTimer(int id) override;

 private:
  void RefreshStepEvent();
  void PollEvent();
  void PollDone(int result);
  void RunSetting(const kavrel::ui::Setting& setting, kavrel::ui::Finished done);
  void ShowRead(int index, int result, const kavrel::ui::Values& values);
  void UpdateSettingButtons();
  void SetSelectorsFrom(const kavrel::ui::Read& read, const kavrel::ui::Values& values);
  void RunSeries(std::shared_ptr<std::vector<int>> reads, size_t next, int pauseMs, int firstFailure,
                 kavrel::ui::Finished then);
  void OnClick(int button, kavrel::ui::Step work);
  int SequenceLength() const;

  enum class ReadState { kNotRun, kCurrent, kMissed, kStale };

  kavrel::ui::PageTables tables_;
  std::vector<ReadState> m_readStates;
  std::set<int> m_uncheckedSettings;  // reads of settings that timed out
  unsigned m_nFirstShow = 0;
  unsigned m_nRefreshStep = 0;
  unsigned m_nPollCount = 0;
  bool m_bPollPaused = false;
  std::set<int> m_busyButtons;
  std::set<int> m_settledSelectors;  // chosen by the person or by a first read
};
