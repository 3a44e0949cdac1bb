// SPDX-License-Identifier: MIT
// Dialog units: sizes relative to the window's font, a quarter of the average
// character width across and an eighth of the character height down.
#pragma once

#include <QSize>

class QFontMetrics;

namespace kavrel::ui {

QSize DialogUnitsToPixels(const QFontMetrics& metrics, int width, int height);

}  // namespace kavrel::ui
