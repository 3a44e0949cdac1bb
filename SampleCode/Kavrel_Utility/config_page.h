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
// - Layout: each Group is a group box (no frame with an empty title) in a
//   column of the page; each row is a list of cells placed left to right. A
//   button shared by several rows spans them with .Rows(n). Numbered controls
//   get the objectName "control<number>" and are reached with Control(id),
//   SetText(id, text), SelectedIndex(id) and ShowControl(id, shown).
// - A Read is a query and the fields it owns. Ask(fn) calls a query whose
//   parameters are all int*, Ask(fn, first) one with a leading int (such as a
//   module index); other queries are a lambda over Values. Show(field, value,
//   text) writes values[value] through a ValueText (Table, Format, Volts,
//   Letter or a lambda) on RESULT_OK, and the failure text ("?" unless given)
//   otherwise. onSuccess does more after a good read (rows shown or hidden);
//   Custom(fn) makes a step that is page code.
// - A Setting is a button, Send(fn, args...) with one Sel(selector[, offset])
//   or Fixed(value) per parameter, the success and failure messages, and the
//   read to run after success (kNoRead for none).
// - ReadButtons run a read and write no status; ActionButtons run page code.
// - Timing: the step period of the sequence and the polling period of timer 2.
//   A polling page overrides Poll() (its polling read or rotation) and starts
//   timer 2 with StartPolling(first period), from StartRefresh() or
//   OnSequenceEnd(). RunReads() runs a series with UI-thread pauses between.
// - A page with its own start-refresh entry overrides StartRefresh() and
//   builds it from TakeFirstShow() and StartSequence().
// - Library callbacks reach a page through a CallbackTarget (callback_target.h)
//   and the page's UiHandoff, as the System Event page does.
#pragma once

#include <array>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "page.h"
#include "value_text.h"

namespace kavrel::ui {

// The out-parameters of one query, set to 0 before each call.
using Values = std::array<int, 8>;
using Query = std::function<int(Values& values)>;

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

// One display field a read writes.
struct Output {
  int field = 0;
  int value = 0;  // position in Values
  ValueText text;
  const char* failure = kReadFailed;
};

inline Output Show(int field, int value, ValueText text, const char* failure = kReadFailed) {
  return {field, value, std::move(text), failure};
}

struct Read {
  Read(Query ask, std::vector<Output> shown, std::function<void(const Values& values)> then = {})
      : query(std::move(ask)), outputs(std::move(shown)), onSuccess(std::move(then)) {}
  explicit Read(std::function<void()> step) : custom(std::move(step)) {}

  Query query;
  std::vector<Output> outputs;
  std::function<void(const Values& values)> onSuccess;
  std::function<void()> custom;
};

inline Read Custom(std::function<void()> step) { return Read(std::move(step)); }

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
  std::function<void()> action;
};

struct SelectorItems {
  int selector = 0;
  QStringList items;
  int selected = 0;
};

struct Timing {
  Timing(int step = 100, int poll = 0) : stepMs(step), pollMs(poll) {}

  int stepMs;
  int pollMs;  // 0: the page does not poll
};

struct PageTables {
  Layout layout;
  std::vector<SelectorItems> selectors;
  std::vector<Read> reads;
  std::vector<Setting> settings;
  std::vector<ReadButton> readButtons;
  std::vector<ActionButton> actions;
  Timing timing;
};

}  // namespace kavrel::ui

class CConfigPage : public kavrel::ui::Page {
  Q_OBJECT

 public:
  static constexpr int kRefreshTimer = 1;
  static constexpr int kPollTimer = 2;

  // Start-refresh entry, called when the page's tab is selected: the first
  // time (and the first time after Rearm) it starts the refresh sequence.
  virtual void StartRefresh();
  // Re-arm entry: the next start-refresh reads every value again.
  void Rearm() { m_nFirstShow = 0; }

  unsigned FirstShow() const { return m_nFirstShow; }
  unsigned RefreshStep() const { return m_nRefreshStep; }

 protected:
  CConfigPage(const kavrel::ui::PageContext& context, QWidget* parent);

  // Builds the controls, fills the selectors and wires the buttons; once,
  // from the page's constructor.
  void Declare(kavrel::ui::PageTables tables);

  // For pages with their own start-refresh entry: sets the first-show flag and
  // the refresh step to 0, false (and nothing changed) when the flag was set.
  bool TakeFirstShow();
  // Starts the refresh sequence with its first read as soon as the
  // user-interface thread is idle.
  void StartSequence();

  // Runs one read; whether its query succeeded (a page-code step counts as success).
  bool RunRead(int read);
  // Runs reads one after another, the user-interface thread pausing between two.
  void RunReads(const std::vector<int>& reads, int pauseMs);

  // Timer 2: first event after firstPeriodMs, then every polling period.
  void StartPolling(int firstPeriodMs);
  // The polling read (or the next of a rotation); runs only while visible.
  virtual void Poll() {}
  // After the last read of the refresh sequence.
  virtual void OnSequenceEnd() {}

  void OnTimer(int id) override;

 private:
  void RefreshStepEvent();
  void PollEvent();
  void RunSetting(const kavrel::ui::Setting& setting);
  int ReadCount() const { return static_cast<int>(tables_.reads.size()); }

  kavrel::ui::PageTables tables_;
  unsigned m_nFirstShow = 0;
  unsigned m_nRefreshStep = 0;
};
