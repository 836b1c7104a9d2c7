#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

#include <optional>

namespace tolvex {

// The row icon of a listing entry by its type ("folder", "word", ..., "unknown").
class SftpIcons {
public:
    enum class Kind {
        folder,
        document,
        grid,
        slideShow,
        pdf,
        image,
        film,
        musicNote,
        zippedFolder,
        code,
        chip,
        plainFile
    };

    static Kind kindOf(const QString &type);
    // The type's colour; none for "text", "unknown" and anything else: those
    // take the theme's icon colour.
    static std::optional<QColor> colorOf(const QString &type);
    // The colour a row's icon is drawn in.
    static QColor rowColor(const QString &type, const QColor &themeIconColor);
    static QPixmap pixmap(Kind kind, const QColor &color, int size = 20, qreal dpr = 2.0);
};

} // namespace tolvex
