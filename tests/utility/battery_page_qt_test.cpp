// SPDX-License-Identifier: MIT
// The Battery page's Qt widgets: the event texts' red, the threshold's
// alignment, and the thread the library's events reach the widgets on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QThread>
#include <vector>

#include "battery_page_fixture.h"
#include "harness.h"

namespace kavrel::test {
namespace {

using BatteryPageQtTest = BatteryPageTest;

TEST_F(BatteryPageQtTest, EventTextsAreRedAndTheThresholdCentred) {
  for (const auto& [field, text] : kEventTexts)
    EXPECT_EQ(Control(*page, field)->palette().color(QPalette::Text), QColor(255, 0, 0)) << field;
  EXPECT_NE(Control(*page, C::kMcuVersion)->palette().color(QPalette::Text), QColor(255, 0, 0));
  EXPECT_EQ(ControlAs<QLineEdit>(*page, C::kThreshold)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

// Where the event controls' visibility changes: the thread of each change.
class ThreadProbe : public QObject {
 public:
  explicit ThreadProbe(const ui::Page& page) {
    for (const auto& [id, text] : kEventTexts) Control(page, id)->installEventFilter(this);
    Control(page, kClear)->installEventFilter(this);
  }
  std::vector<QThread*> threads;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
      threads.push_back(QThread::currentThread());
    }
    return QObject::eventFilter(watched, event);
  }
};

TEST_F(BatteryPageQtTest, EventsShowAndClearTheirControlsOnTheWindowThread) {
  ThreadProbe probe(*page);

  for (int event : {5, 2, 8}) {
    line.Command("notify battery " + std::to_string(event));
    ASSERT_TRUE(WaitUntil([&] { return Shown(*page, kClear); }));
  }
  ASSERT_TRUE(WaitUntil([&] { return ShownEventControls().size() == 5; }));
  Click(kClear);

  ASSERT_FALSE(probe.threads.empty());
  for (QThread* thread : probe.threads) EXPECT_EQ(thread, QApplication::instance()->thread());
}

}  // namespace
}  // namespace kavrel::test
