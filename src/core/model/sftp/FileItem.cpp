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
