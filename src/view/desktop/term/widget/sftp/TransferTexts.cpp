#include "view/desktop/term/widget/sftp/TransferTexts.h"

namespace tolvex {

std::int64_t transferKb(std::int64_t bytes) {
    if (bytes < 1025) {
        bytes = 1024;
    }
    return (bytes + 512) / 1024; // positive: halves go up, away from zero
}

QString transferSizeText(std::int64_t transferred, std::int64_t fileSize) {
    return QStringLiteral("%1kb/%2kb").arg(transferKb(transferred)).arg(transferKb(fileSize));
}

} // namespace tolvex
