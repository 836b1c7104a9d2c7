#pragma once

#include <QImage>
#include <QPixmap>

namespace tolvex {

// The picture blurred with the given radius, at its device pixel ratio; the
// backdrop of the blurred panels.
QImage blurredImage(const QPixmap &source, qreal radius);

} // namespace tolvex
