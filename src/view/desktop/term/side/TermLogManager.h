#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvex {

// The session recordings on disk ("<yyyyMMddHHmmss>-<address>.log" in the
// recorder's folder).
class TermLogManager {
public:
    TermLogManager() = delete;

    // The recorder's folder ("TermLogs" of the application folder in the documents folder).
    static QString defaultFolder();
    // The ".log" files directly in the folder, newest first (names begin with
    // their start time, so by path descending). Creates the folder when it is
    // missing; an empty list when it cannot.
    static QStringList getLogFiles(const QString &folder = defaultFolder());
    // The whole file as UTF-8 text (malformed sequences replaced); none when
    // it cannot be read.
    static std::optional<QString> readLogFile(const QString &file);

    // The start time of a recording name: "yyyy-MM-dd HH:mm:ss" when the part
    // before the first "-" is fourteen digits, else the whole name.
    static QString titleOf(const QString &fileName);
    // The address of a recording name: between the first and the second "-",
    // without ".log"; empty when the name has no "-".
    static QString addressOf(const QString &fileName);
};

} // namespace tolvex
