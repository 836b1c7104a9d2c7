#include "core/storage/CredentialStore.h"
#include "core/common/util/OwnerOnly.h"

#include "core/common/util/OneShot.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <stdexcept>

#include <qt6keychain/keychain.h>

namespace tolvex {

namespace credential_detail {

const QString kKeychainService = QStringLiteral("TolvexPro");
// A credential store that does not answer in this time counts as absent.
constexpr int kKeychainTimeoutMs = 10000;

QCoro::Task<CredentialStore::Answer> runKeychainJob(QKeychain::Job *job) {
    using Answer = CredentialStore::Answer;
    OneShot<Answer> outcome;
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, job, [outcome](QKeychain::Job *j) mutable {
        Answer a;
        a.status = j->error() == QKeychain::NoError         ? CredentialStore::Status::ok
                   : j->error() == QKeychain::EntryNotFound ? CredentialStore::Status::notFound
                                                            : CredentialStore::Status::failed;
        a.error = j->errorString();
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(j)) {
            a.data = read->binaryData();
        }
        outcome.complete(a);
    });
    QTimer::singleShot(kKeychainTimeoutMs, QCoreApplication::instance(), [outcome]() mutable {
        outcome.complete(Answer{CredentialStore::Status::failed, QStringLiteral("no answer in time"), {}});
    });
    job->start();
    co_return co_await outcome;
}

bool writeOwnerOnly(const QString &path, const QByteArray &data) {
    try {
        makeOwnerOnlyFolder(QFileInfo(path).absolutePath(), ExistingFolder::Keep);
    } catch (const std::runtime_error &) {
        return false;
    }
    // Made afresh so the owner-only mode holds from the first byte.
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        return false;
    }
    const QByteArray text = data.toBase64() + '\n';
    if (file.write(text) != text.size() || !file.flush()) {
        file.close();
        file.remove();
        return false;
    }
    return true;
}

std::optional<QByteArray> readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return QByteArray::fromBase64(file.readAll().trimmed());
}

// The coroutines take the mode by value: a store may be gone before they end.
QCoro::Task<std::optional<QByteArray>> readIn(CredentialStore::Mode mode, QString entry) {
    const QString path = CredentialStore::fallbackFilePath(entry);
    if (mode != CredentialStore::Mode::FileOnly) {
        const CredentialStore::Answer got = co_await CredentialStore::keychainRead(entry);
        if (got.status == CredentialStore::Status::ok) {
            co_return got.data;
        }
    }
    co_return readFile(path);
}

QCoro::Task<bool> writeIn(CredentialStore::Mode mode, QString entry, QByteArray data) {
    const QString path = CredentialStore::fallbackFilePath(entry);
    if (mode != CredentialStore::Mode::FileOnly) {
        const CredentialStore::Answer put = co_await CredentialStore::keychainWrite(entry, data);
        if (put.status == CredentialStore::Status::ok) {
            QFile::remove(path); // an older value there must not come back
            co_return true;
        }
        qDebug().noquote() << QStringLiteral("No credential store answered (%1); the secret %2 goes to %3.")
                                  .arg(put.error, entry, path);
    }
    co_return writeOwnerOnly(path, data);
}

QCoro::Task<> removeIn(CredentialStore::Mode mode, QString entry) {
    if (mode != CredentialStore::Mode::FileOnly) {
        co_await CredentialStore::keychainRemove(entry);
    }
    QFile::remove(CredentialStore::fallbackFilePath(entry));
}

} // namespace credential_detail

using namespace credential_detail;

CredentialStore::Mode CredentialStore::modeFromEnvironment() {
    return qEnvironmentVariable("TOLVEX_KEYSTORE").compare(QLatin1String("file"), Qt::CaseInsensitive) == 0
               ? Mode::FileOnly
               : Mode::Auto;
}

QCoro::Task<CredentialStore::Answer> CredentialStore::keychainRead(QString entry) {
    auto *job = new QKeychain::ReadPasswordJob(kKeychainService);
    job->setKey(entry);
    co_return co_await runKeychainJob(job);
}

QCoro::Task<CredentialStore::Answer> CredentialStore::keychainWrite(QString entry, QByteArray data) {
    auto *job = new QKeychain::WritePasswordJob(kKeychainService);
    job->setKey(entry);
    job->setBinaryData(data);
    co_return co_await runKeychainJob(job);
}

QCoro::Task<CredentialStore::Answer> CredentialStore::keychainRemove(QString entry) {
    auto *job = new QKeychain::DeletePasswordJob(kKeychainService);
    job->setKey(entry);
    co_return co_await runKeychainJob(job);
}

QString CredentialStore::fallbackFilePath(const QString &entry) {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("TolvexPro/") + entry + QStringLiteral(".secret"));
}

QCoro::Task<std::optional<QByteArray>> CredentialStore::read(QString entry) const {
    return readIn(_mode, std::move(entry));
}

QCoro::Task<bool> CredentialStore::write(QString entry, QByteArray data) const {
    return writeIn(_mode, std::move(entry), std::move(data));
}

QCoro::Task<> CredentialStore::remove(QString entry) const { return removeIn(_mode, std::move(entry)); }

} // namespace tolvex
