#pragma once

#include <QByteArray>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>

namespace tolvex {

// Pictures the service names: fetched from an http or https address, or
// given inline as SVG text. Any other scheme (file:, smb:) is never read.
class RemotePicture {
public:
    // Calls back with the bytes while context lives; not at all on failure.
    static void fetch(const QString &source, QObject *context, std::function<void(const QByteArray &)> onBytes);
    // An SVG rendered into size (aspect kept), or a bitmap scaled to cover it;
    // null when the bytes are neither.
    static QPixmap render(const QByteArray &bytes, QSize size, qreal dpr = 1.0);
    static bool isInlineSvg(const QString &source);
};

} // namespace tolvex
