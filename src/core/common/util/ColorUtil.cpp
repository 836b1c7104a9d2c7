#include "core/common/util/ColorUtil.h"

#include <algorithm>

namespace tolvex {

QColor adjustColorBrightness(const QColor &color, double factor) {
    float h = 0, s = 0, l = 0, a = 0;
    color.toHsl().getHslF(&h, &s, &l, &a);
    const float lightness = std::clamp(static_cast<float>(l * factor), 0.0f, 1.0f);
    return QColor::fromHslF(h, s, lightness, a);
}

} // namespace tolvex
