#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace tolvex {

// Secrets of this machine in the platform's credential store (through
// QtKeychain, service "TolvexPro"), or, where none answers, in a file readable
// by the user only in the per-user configuration folder. In FileOnly mode it
// goes straight to the files. A small value: copies reach the same places.
class CredentialStore {
public:
    enum class Mode { Auto, FileOnly };
    // TOLVEX_KEYSTORE=file (any case) picks FileOnly; anything else Auto.
    static Mode modeFromEnvironment();

    explicit CredentialStore(Mode mode) : _mode(mode) {}
    Mode mode() const { return _mode; }

    enum class Status { ok, notFound, failed };
    struct Answer {
        Status status = Status::failed;
        QString error; // why, when failed
        QByteArray data;
    };

    // One credential-store call each; never the file.
    static QCoro::Task<Answer> keychainRead(QString entry);
    static QCoro::Task<Answer> keychainWrite(QString entry, QByteArray data);
    static QCoro::Task<Answer> keychainRemove(QString entry);

    // <generic configuration folder>/TolvexPro/<entry>.secret
    static QString fallbackFilePath(const QString &entry);

    // The secret, from the credential store or its fallback file; nothing when neither holds it.
    QCoro::Task<std::optional<QByteArray>> read(QString entry) const;
    // Into the credential store, else the fallback file (owner-only). False
    // when neither took it.
    QCoro::Task<bool> write(QString entry, QByteArray data) const;
    // From both places.
    QCoro::Task<> remove(QString entry) const;

private:
    Mode _mode;
};

} // namespace tolvex
