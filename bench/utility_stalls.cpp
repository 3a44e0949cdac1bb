// SPDX-License-Identifier: MIT
// kavrel-utility-bench: how long the utility's event loop ever stalls, page
// by page, with the simulated controller answering and with it silent, and
// how soon the window is gone after Escape. The real main window, Qt timers
// and controller thread run in this process on Qt's offscreen platform
// against the in-process simulator; a 1 ms precise timer measures the loop.
//   kavrel-utility-bench [--seconds N] [--repeats N]
// Each figure is the median over the repeats (the longest stall of each run;
// the window's close of each run). The first row is the loop alone, without
// a window: what the machine's load costs by itself. Prints a Markdown table.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "config_page.h"
#include "kavrel_utilitydlg.h"
#include "qt_page_surface.h"
#include "simulator.h"
#include "system_services.h"

namespace {

constexpr const char* kPages[] = {"Config 1", "Config 2", "Config 3", "G-Sensor", "Battery", "PoE"};
constexpr int kPageCount = 6;
constexpr double kStallGoalMs = 50;
constexpr double kCloseGoalMs = 300;

// Turns the event loop for ms milliseconds; the longest gap between two
// turns of a 1 ms timer.
double LongestStallMs(int ms) {
  QElapsedTimer clock;
  clock.start();
  qint64 last = clock.nsecsElapsed();
  qint64 longest = 0;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  tick.start(1);
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  return static_cast<double>(longest) / 1e6;
}

void ClickEveryButton(QWidget& page) {
  for (QPushButton* button : page.findChildren<QPushButton*>()) {
    if (button->isVisible()) button->click();
  }
}

struct Figures {
  double stallMs = 0;
  double closeMs = 0;  // Escape to the window destroyed
  double endMs = 0;    // Escape to the controller thread ended (the process could end)
};

// One window on one page: shown, its tab selected, every button clicked,
// the loop watched, then Escape.
Figures Measure(int page, bool silent, int seconds) {
  kavrel::sim::Simulator simulator;
  std::string error;
  if (!simulator.Start(&error)) {
    std::fprintf(stderr, "simulator: %s\n", error.c_str());
    std::exit(1);
  }
  setenv("KAVREL_SERIAL_PORT", simulator.SlavePath().c_str(), 1);
  Figures figures;
  auto services = std::make_unique<kavrel::ui::SystemServices>();
  auto dlg = std::make_unique<CKavrel_UtilityDlg>(services->Get());
  dlg->show();
  LongestStallMs(300);  // start-up and the first page's first reads
  if (silent) simulator.Command("fault silent always");
  qobject_cast<QTabWidget*>(dlg->Control(CKavrel_UtilityDlg::kTabControl))->setCurrentIndex(page);
  LongestStallMs(500);  // the page's first showing: Qt lays it out once
  QTimer::singleShot(1000, dlg.get(), [&] { ClickEveryButton(kavrel::ui::QtSurfaceOf(*dlg->ConfigPage(page))); });
  figures.stallMs = LongestStallMs(seconds * 1000);

  QElapsedTimer clock;
  clock.start();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(dlg.get(), &escape);
  dlg.reset();
  figures.closeMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  services.reset();
  figures.endMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  return figures;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

Figures MedianOf(int page, bool silent, int seconds, int repeats) {
  std::vector<double> stalls, closes, ends;
  for (int run = 0; run < repeats; ++run) {
    const Figures figures = Measure(page, silent, seconds);
    stalls.push_back(figures.stallMs);
    closes.push_back(figures.closeMs);
    ends.push_back(figures.endMs);
  }
  return {Median(stalls), Median(closes), Median(ends)};
}

std::string Ms(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", ms);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 4;
  int repeats = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--seconds") seconds = std::max(1, std::atoi(argv[i + 1]));
    if (name == "--repeats") repeats = std::max(1, std::atoi(argv[i + 1]));
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  setenv("KAVREL_TRACE", "0", 1);
  // The trace of a library that does not know KAVREL_TRACE goes nowhere.
  const int table = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  QApplication app(argc, argv);

  std::vector<double> alone;
  for (int run = 0; run < repeats; ++run) alone.push_back(LongestStallMs(seconds * 1000));
  std::string rows = "| (event loop alone, no window) | " + Ms(Median(alone)) + " | | | | | |\n";
  for (int page = 0; page < kPageCount; ++page) {
    const Figures healthy = MedianOf(page, false, seconds, repeats);
    const Figures silent = MedianOf(page, true, seconds, repeats);
    const bool met = healthy.stallMs <= kStallGoalMs && silent.stallMs <= kStallGoalMs &&
                     healthy.closeMs <= kCloseGoalMs && silent.closeMs <= kCloseGoalMs;
    rows += "| " + std::string(kPages[page]) + " | " + Ms(healthy.stallMs) + " | " + Ms(silent.stallMs) + " | " +
            Ms(healthy.closeMs) + " | " + Ms(silent.closeMs) + " | " + Ms(silent.endMs) + " | " +
            (met ? "met" : "missed") + " |\n";
  }
  const std::string text =
      "| Page | Longest stall, healthy | Longest stall, silent | Escape to window gone, healthy | "
      "Escape to window gone, silent | Escape to controller thread ended, silent | Goal (stall <= 50 ms, close <= "
      "300 ms) |\n| --- | --- | --- | --- | --- | --- | --- |\n" +
      rows;
  if (write(table, text.data(), text.size()) < 0) return 1;
  return 0;
}
