// SPDX-License-Identifier: MIT
#include "app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace {

// A controller chip: a dark body with pins on two sides and a green status lamp.
QPixmap DrawIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal unit = size / 16.0;
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x9a, 0xa4, 0xad));
  for (int pin = 0; pin < 4; ++pin) {
    const qreal y = (3 + pin * 3) * unit;
    painter.drawRect(QRectF(0.5 * unit, y, 15 * unit, unit));
  }
  painter.setBrush(QColor(0x2b, 0x3a, 0x4a));
  painter.drawRoundedRect(QRectF(2.5 * unit, 1.5 * unit, 11 * unit, 13 * unit), unit, unit);
  painter.setBrush(QColor(0x3c, 0xc8, 0x5a));
  painter.drawEllipse(QRectF(9.5 * unit, 3 * unit, 2.5 * unit, 2.5 * unit));
  return pixmap;
}

}  // namespace

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 32, 48}) icon.addPixmap(DrawIcon(size));
  return icon;
}
