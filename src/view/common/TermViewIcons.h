#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace tolvex {

// The session view's pictures ("code", "history", "bulb", "link_off",
// "terminal", "eye", "eye_off"), tinted and at size × size logical pixels.
QPixmap termViewIcon(const QString &name, int size, const QColor &color, qreal dpr = 1.0);

} // namespace tolvex
