#include "core/storage/SealKeyStore.h"

#include "core/common/util/OneShot.h"
#include "core/storage/BoxError.h"
#include "core/storage/SecretSealer.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <atomic>
#include <optional>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tolvex {

namespace {

const QString kService = QStringLiteral("TolvexPro");
const QString kEntry = QStringLiteral("box-seal-key");
// A credential store that does not answer in this time counts as absent.
constexpr int kKeychainTimeoutMs = 10000;

std::atomic<int> gMode{-1};

struct JobOutcome {
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
    QByteArray data;
};

QCoro::Task<JobOutcome> runJob(QKeychain::Job *job) {
    OneShot<JobOutcome> outcome;
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, job, [outcome](QKeychain::Job *j) mutable {
        JobOutcome o{j->error(), j->errorString(), {}};
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(j)) {
            o.data = read->binaryData();
        }
        outcome.complete(o);
    });
    QTimer::singleShot(kKeychainTimeoutMs, QCoreApplication::instance(), [outcome]() mutable {
        outcome.complete(JobOutcome{QKeychain::OtherError, QStringLiteral("no answer in time"), {}});
    });
    job->start();
    co_return co_await outcome;
}

void sayFallbackOnce(const QString &why) {
    static bool said = false;
    if (!said) {
        said = true;
        qDebug().noquote() << QStringLiteral("No credential store answered (%1); secrets are sealed with the key file %2.")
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

SealKeyStore::Mode SealKeyStore::mode() {
    const int m = gMode.load();
    if (m >= 0) {
        return Mode(m);
    }
    return qEnvironmentVariable("TOLVEX_KEYSTORE").compare(QLatin1String("file"), Qt::CaseInsensitive) == 0
               ? Mode::FileOnly
               : Mode::Auto;
}

void SealKeyStore::setMode(Mode mode) { gMode = int(mode); }

QString SealKeyStore::keyFilePath() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("TolvexPro/seal.key"));
}

QByteArray SealKeyStore::loadOrCreateKeyFile() {
    const QString path = keyFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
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

QCoro::Task<QByteArray> SealKeyStore::loadOrCreateKey() {
    if (mode() == Mode::FileOnly) {
        co_return loadOrCreateKeyFile();
    }
    // A key file made while no credential store answered sealed the secrets since; keep using it.
    if (QFileInfo::exists(keyFilePath())) {
        co_return loadOrCreateKeyFile();
    }
    auto *read = new QKeychain::ReadPasswordJob(kService);
    read->setKey(kEntry);
    const JobOutcome got = co_await runJob(read);
    if (got.error == QKeychain::NoError && got.data.size() == SecretSealer::kKeySize) {
        co_return got.data;
    }
    if (got.error == QKeychain::EntryNotFound) {
        const QByteArray key = SecretSealer::generateKey();
        auto *write = new QKeychain::WritePasswordJob(kService);
        write->setKey(kEntry);
        write->setBinaryData(key);
        const JobOutcome put = co_await runJob(write);
        if (put.error == QKeychain::NoError) {
            co_return key;
        }
        sayFallbackOnce(put.text);
        co_return loadOrCreateKeyFile();
    }
    sayFallbackOnce(got.error == QKeychain::NoError ? QStringLiteral("a damaged key entry") : got.text);
    co_return loadOrCreateKeyFile();
}

} // namespace tolvex
