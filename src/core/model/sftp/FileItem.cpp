/*
 * Makes remote names fit for one line of display and prints a watched file's state. The text is
 * for showing only: decoding can lose bytes, so it must not be sent back as a name.
 */
#include "core/model/sftp/FileItem.h"

namespace tolvex {

QString FileItem::shown(const QByteArray &bytes) {
    const QString text = QString::fromUtf8(bytes);
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // This category covers U+0000 to U+001F and U+007F to U+009F; other characters pass
        // unchanged.
        if (c.category() != QChar::Other_Control) {
            out += c;
            continue;
        }
        // A control character is legal in a remote name: shown as its escape, so the name stays readable.
        switch (c.unicode()) {
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        // Two digits are enough for every control character, and padding keeps the width fixed:
        // 0x07 becomes \x07.
        default: out += QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0')); break;
        }
    }
    return out;
}

} // namespace tolvex

namespace tolvex {

// remotePath prints under the label serverPath, and termKey is not printed.
QString WatchFiles::toString() const {
    const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("WatchFiles{serverPath: %1, localPath: %2, type: %3, lastModified: %4, isUploading: %5, "
                          "needsUpload: %6}")
        .arg(remotePath, localPath)
        .arg(static_cast<int>(type))
        .arg(lastModified.toString(Qt::ISODateWithMs), flag(isUploading), flag(needsUpload));
}

} // namespace tolvex
