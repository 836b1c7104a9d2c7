#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include "core/storage/CredentialStore.h"

namespace tolvex {

// Where the key that seals secret fields lives: the platform's credential
// store (through QtKeychain), or, where none answers, a key file readable by
// the user only in the per-user configuration folder, never the data folder.
// A credential store in FileOnly mode goes straight to the key file.
class SealKeyStore {
public:
    explicit SealKeyStore(CredentialStore credentials) : _credentials(credentials) {}

    const CredentialStore &credentials() const { return _credentials; }
    // <generic configuration folder>/TolvexPro/seal.key
    static QString keyFilePath();

    // The key, made and stored on first use. Throws BoxError when neither
    // place can give or keep one.
    QCoro::Task<QByteArray> loadOrCreateKey() const;

private:
    static QCoro::Task<QByteArray> loadOrCreateKeyIn(CredentialStore::Mode mode);
    static QByteArray loadOrCreateKeyFile();

    CredentialStore _credentials;
};

} // namespace tolvex
