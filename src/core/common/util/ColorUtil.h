#pragma once

#include <QColor>

namespace tolvex {

// The colour with its HSL lightness multiplied by factor, clamped to 0..1;
// hue, saturation and alpha are kept.
QColor adjustColorBrightness(const QColor &color, double factor);

} // namespace tolvex
