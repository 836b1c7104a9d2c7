#include "core/model/sftp/FileItem.h"

namespace tolvex {

QString FileItem::shown(const QByteArray &bytes) {
    QString text = QString::fromUtf8(bytes);
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control) {
            c = QChar::ReplacementCharacter;
        }
    }
    return text;
}

} // namespace tolvex

namespace tolvex {

QString WatchFiles::toString() const {
    const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("WatchFiles{serverPath: %1, localPath: %2, type: %3, lastModified: %4, isUploading: %5, "
                          "needsUpload: %6}")
        .arg(remotePath, localPath)
        .arg(type)
        .arg(lastModified.toString(Qt::ISODateWithMs), flag(isUploading), flag(needsUpload));
}

} // namespace tolvex
