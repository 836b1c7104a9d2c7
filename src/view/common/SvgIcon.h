#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace tolvex {

// Pictures shipped with the application (":/static/img/svg/...").
class SvgIcon {
public:
    // Renders the picture at size × size logical pixels; "currentColor" in the
    // file takes the given colour (an invalid colour keeps the file's own).
    static QPixmap pixmap(const QString &path, int size, const QColor &color = QColor(), qreal dpr = 1.0);
    static QIcon icon(const QString &path, int size, const QColor &color = QColor());

    // Makes the shipped pictures available (they live in a static library).
    static void ensureResources();
};

} // namespace tolvex
