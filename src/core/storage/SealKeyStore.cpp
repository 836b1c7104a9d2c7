#include "core/storage/SealKeyStore.h"
#include "core/common/util/OwnerOnly.h"

#include "core/storage/CredentialStore.h"
#include "core/storage/BoxError.h"
#include "core/storage/SecretSealer.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <stdexcept>

#include <optional>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tolvex {

namespace {

const QString kEntry = QStringLiteral("box-seal-key");

void sayFallbackOnce(const QString &why) {
    static bool said = false;
    if (!said) {
        said = true;
        qDebug().noquote() << QStringLiteral(
                                  "No credential store answered (%1); secrets are sealed with the key file %2.")
                                  .arg(why, SealKeyStore::keyFilePath());
    }
}

void syncFile(QFile &f) {
#ifndef _WIN32
    ::fsync(f.handle());
#else
    Q_UNUSED(f);
#endif
}

} // namespace

QString SealKeyStore::keyFilePath() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("TolvexPro/seal.key"));
}

QByteArray SealKeyStore::loadOrCreateKeyFile() {
    const QString path = keyFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    try {
        // The application's config folder: it names where the key is.
        makeOwnerOnlyFolder(folder);
    } catch (const std::runtime_error &) {
        throw BoxError(QStringLiteral("Cannot create the folder %1 for the key file.").arg(folder));
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        QFile file(path);
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly)) {
                throw BoxError(QStringLiteral("Cannot read the key file %1: %2").arg(path, file.errorString()));
            }
            const QByteArray key = QByteArray::fromBase64(file.readAll().trimmed());
            if (key.size() != SecretSealer::kKeySize) {
                throw BoxError(QStringLiteral("The key file %1 is damaged.").arg(path));
            }
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            return key;
        }
        // Created with owner-only permissions from the first byte; NewOnly loses a race cleanly.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            continue;
        }
        const QByteArray key = SecretSealer::generateKey();
        const QByteArray text = key.toBase64() + '\n';
        if (file.write(text) != text.size() || !file.flush()) {
            file.close();
            file.remove();
            throw BoxError(QStringLiteral("Cannot write the key file %1.").arg(path));
        }
        syncFile(file);
        return key;
    }
    throw BoxError(QStringLiteral("Cannot create the key file %1.").arg(path));
}

QCoro::Task<QByteArray> SealKeyStore::loadOrCreateKey() const { return loadOrCreateKeyIn(_credentials.mode()); }

QCoro::Task<QByteArray> SealKeyStore::loadOrCreateKeyIn(CredentialStore::Mode mode) {
    if (mode == CredentialStore::Mode::FileOnly) {
        co_return loadOrCreateKeyFile();
    }
    // A key file made while no credential store answered sealed the secrets since; keep using it.
    if (QFileInfo::exists(keyFilePath())) {
        co_return loadOrCreateKeyFile();
    }
    const CredentialStore::Answer got = co_await CredentialStore::keychainRead(kEntry);
    if (got.status == CredentialStore::Status::ok && got.data.size() == SecretSealer::kKeySize) {
        co_return got.data;
    }
    if (got.status == CredentialStore::Status::notFound) {
        const QByteArray key = SecretSealer::generateKey();
        const CredentialStore::Answer put = co_await CredentialStore::keychainWrite(kEntry, key);
        if (put.status == CredentialStore::Status::ok) {
            co_return key;
        }
        sayFallbackOnce(put.error);
        co_return loadOrCreateKeyFile();
    }
    sayFallbackOnce(got.status == CredentialStore::Status::ok ? QStringLiteral("a damaged key entry") : got.error);
    co_return loadOrCreateKeyFile();
}

} // namespace tolvex
