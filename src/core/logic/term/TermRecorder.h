#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

#include <QCoroTask>

#include <memory>

namespace tolvex {

// Writes one session recording: the output text as it arrives, with a marker
// line in place of each chunk that clears or homes the screen.
class TermRecorder {
public:
    // folder: where "<name>.log" goes; empty = "TermLogs" in the documents app folder.
    explicit TermRecorder(QString name, QString folder = {});
    ~TermRecorder();
    TermRecorder(const TermRecorder &) = delete;
    TermRecorder &operator=(const TermRecorder &) = delete;

    // "yyyyMMddHHmmss-<address>"; characters a file name cannot hold in the
    // address become "_", so the file stays inside the folder.
    static QString recordingName(const QDateTime &localStart, const QString &ipAddress);
    static QString defaultFolder();
    // The text written for one chunk (the chunk itself, or its marker line).
    static QString textFor(const QString &chunk);

    const QString &name() const { return _name; }
    QString filePath() const;
    bool isOpen() const { return _file != nullptr; }

    // Creates the folder and opens the file for appending; throws on failure.
    QCoro::Task<> start();
    // Dropped while the file is not open.
    void write(const QString &text);
    // Flushes and closes.
    QCoro::Task<> stop();

private:
    QString _name;
    QString _folder;
    bool _ownFolder = false; // the default folder, which an earlier version may have left open
    std::unique_ptr<QFile> _file;
};

} // namespace tolvex
