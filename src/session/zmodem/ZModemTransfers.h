#pragma once

#include "session/zmodem/ZModemMux.h"

#include <QFile>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tolvex {

// What a session does with the transfers its multiplexer finds: a file the
// remote side sends is written into a folder the user picks, a file the user
// picks is sent to a remote side that waits for one. Progress and results are
// written into the session's terminal.
class ZModemTransfers : public QObject {
    Q_OBJECT
public:
    using Pick = std::function<QCoro::Task<std::optional<QString>>()>;

    // write: text into the terminal, as it stands.
    explicit ZModemTransfers(std::function<void(const QString &text)> write, QObject *parent = nullptr);

    // Where a received file goes and which file is sent; empty: none (the offer
    // or the request is skipped).
    Pick pickFolder;
    Pick pickFile;

    void attach(ZModemMux &mux);

    // "\r\x1b[K<name>: <percent with one decimal>%"
    static QString progressLine(const QString &name, qint64 count, qint64 size);
    // The local name for an offered one: its last path component, cleaned as
    // every local copy's name is; none when nothing is left of it.
    static std::optional<QString> safeName(const QString &offered);
    // A name as the terminal lines show it: control characters (C0, DEL, C1)
    // as visible escapes, a very long one cut in its middle, so that a name
    // can neither run a sequence nor forge a line.
    static QString shownName(const QString &name);
    static constexpr qsizetype kShownNameMax = 120;
    // A new file in folder that replaces nothing: name, else "<stem> (1)<ext>" and so on.
    static std::unique_ptr<QFile> createUnique(const QString &folder, const QString &name, QString *error);

private:
    QCoro::Task<> receive(std::shared_ptr<ZModemRemoteOffer> offer);
    QCoro::Task<> request(ZModemMux::Reply reply);
    void write(const QString &text);
    void writeResult(const QString &line);

    std::function<void(const QString &)> _write;
};

} // namespace tolvex
