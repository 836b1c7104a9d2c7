#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace tolvex {

// Where the key that seals secret fields lives: the platform's credential
// store (through QtKeychain), or, where none answers, a key file readable by
// the user only in the per-user configuration folder, never the data folder.
// TOLVEX_KEYSTORE=file (or setMode) goes straight to the key file.
class SealKeyStore {
public:
    enum class Mode { Auto, FileOnly };

    static Mode mode();
    static void setMode(Mode mode);
    // <generic configuration folder>/TolvexPro/seal.key
    static QString keyFilePath();

    // The key, made and stored on first use. Throws BoxError when neither
    // place can give or keep one.
    static QCoro::Task<QByteArray> loadOrCreateKey();

private:
    static QByteArray loadOrCreateKeyFile();
};

} // namespace tolvex
