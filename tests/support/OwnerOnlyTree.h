#pragma once

#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

namespace tolvex::test {

// Every entry under root, root included, as "relative/path 0700" (folders
// end with "/"), sorted; `open` holds those not closed to everyone but the
// owner (a folder other than 0700, a file other than 0600).
struct TreeModes {
    QStringList listing;
    QStringList open;
    bool has(const QString &relative) const {
        for (const QString &line : listing) {
            if (line.section(QLatin1Char(' '), 0, 0) == relative) {
                return true;
            }
        }
        return false;
    }
};

inline TreeModes treeModes(const QString &root) {
    QStringList paths{root};
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        paths << it.next();
    }
    TreeModes t;
    for (const QString &p : paths) {
        struct stat st {};
        if (::lstat(QFile::encodeName(p).constData(), &st) != 0) {
            continue; // gone in between
        }
        const bool dir = S_ISDIR(st.st_mode);
        const unsigned mode = st.st_mode & 07777;
        QString rel = p.mid(root.size() + 1);
        if (dir) {
            rel += QLatin1Char('/');
        }
        const QString line = QStringLiteral("%1 %2").arg(rel).arg(mode, 4, 8, QLatin1Char('0'));
        t.listing << line;
        if (mode != (dir ? 0700u : 0600u)) {
            t.open << line;
        }
    }
    t.listing.sort();
    t.open.sort();
    return t;
}

} // namespace tolvex::test
