// SPDX-License-Identifier: MIT
// The configuration page pattern's controls as Qt widgets: named by number,
// read-only fields, and a hidden control leaving its place empty.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "harness.h"
#include "pattern_page.h"

namespace kavrel::test {
namespace {

TEST_F(ConfigPageTest, ControlsAreNamedByNumberAndKeepTheirPlaceWhenHidden) {
  auto* field = Widget(*page).findChild<QLineEdit*>(QStringLiteral("control2001"));
  ASSERT_EQ(field, Control(*page, 2001));
  EXPECT_TRUE(field->isReadOnly());

  ShowPage(*page, true);
  QApplication::processEvents();
  const QRect below = Control(*page, 2002)->geometry();
  for (int id : {2001, 3001, 4001}) page->ShowControl(id, false);
  QApplication::processEvents();

  EXPECT_FALSE(Control(*page, 2001)->isVisible());
  EXPECT_EQ(Control(*page, 2002)->geometry(), below);
}

}  // namespace
}  // namespace kavrel::test
