// SPDX-License-Identifier: MIT
#include "dialog_units.h"

#include <QFontMetrics>
#include <QString>

namespace kavrel::ui {

// Turns dialog units into pixels from the font's own metrics: if the 52 letters measure 390
// pixels, the base width is (15 + 1) / 2 = 8, their average of 7.5 rounded.
QSize DialogUnitsToPixels(const QFontMetrics& metrics, int width, int height) {
  const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const int baseWidth = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
  const int baseHeight = metrics.height();
  // Multiplying first keeps the rounding loss small: 3 * 7 / 4 is 5, while 7 / 4 * 3 would be 3.
  return {width * baseWidth / 4, height * baseHeight / 8};
}

}  // namespace kavrel::ui
