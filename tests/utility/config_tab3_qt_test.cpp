// SPDX-License-Identifier: MIT
// "Config 3" as Qt draws it: the voltage headings over their voltages.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

#include "dialogconfigtab3.h"
#include "harness.h"
#include "page_fixture.h"

namespace kavrel::test {
namespace {

using C = CDialogConfigTab3;

using Config3QtTest = PageTest<CDialogConfigTab3>;

// The runs of ink of a widget's text, left to right, in page coordinates:
// glyphs closer than a blank's width belong to one run.
std::vector<std::pair<int, int>> InkRuns(QWidget& control, const QWidget& page) {
  const QImage image = control.grab().toImage();
  const int blank = QFontMetrics(control.font()).horizontalAdvance(QLatin1Char(' '));
  const QRgb background = image.pixel(image.width() - 1, image.height() / 2);
  std::vector<std::pair<int, int>> runs;
  int gap = blank;
  for (int x = 0; x < image.width(); ++x) {
    bool ink = false;
    for (int y = image.height() / 4; y < image.height() * 3 / 4 && !ink; ++y)
      ink = qGray(image.pixel(x, y)) < qGray(background) - 96;
    if (!ink) {
      ++gap;
      continue;
    }
    const int at = control.mapTo(&page, QPoint(x, 0)).x();
    if (gap >= blank) runs.emplace_back(at, at);
    runs.back().second = at;
    gap = 0;
  }
  return runs;
}

// "12V" stands over the first pair of voltages and "24V" over the second,
// whatever the width of the page.
TEST_F(Config3QtTest, VoltageHeadingsStandOverTheirPairs) {
  Widget(*page).resize(900, 500);
  Widget(*page).show();
  page->SetText(C::kVoltageLevel, "12.5V  11.5V    25.0V   23.0V");
  QLabel* heading = nullptr;
  for (QLabel* label : Widget(*page).findChildren<QLabel*>()) {
    if (!heading && label->text() == QLatin1String("      12V       /     24V")) heading = label;
  }
  ASSERT_NE(heading, nullptr);

  const auto voltages = InkRuns(*Control(*page, C::kVoltageLevel),
                                Widget(*page));            // 11.5V, 10.5V, 25.0V, 23.0V
  const auto headings = InkRuns(*heading, Widget(*page));  // 12V, /, 24V
  ASSERT_EQ(voltages.size(), 4u);
  ASSERT_EQ(headings.size(), 3u);
  auto middle = [](const std::pair<int, int>& run) { return (run.first + run.second) / 2; };
  EXPECT_GT(middle(headings[0]), voltages[0].first);
  EXPECT_LT(middle(headings[0]), voltages[1].second);
  EXPECT_GT(middle(headings[1]), voltages[1].second);
  EXPECT_LT(middle(headings[1]), voltages[2].second);
  EXPECT_GT(middle(headings[2]), voltages[2].first);
  EXPECT_LT(middle(headings[2]), voltages[3].second);
}

}  // namespace
}  // namespace kavrel::test
