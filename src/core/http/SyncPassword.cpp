#include "core/http/SyncPassword.h"

#include "core/logic/config/ConfigServiceLogic.h"
#include "core/storage/CredentialStore.h"

#include <QDebug>

#include <variant>

namespace tolvex {

QCoro::Task<QString> SyncPassword::load(ConfigServiceLogic *config) {
    const auto kept = co_await CredentialStore::read(QString::fromLatin1(kEntry));
    if (kept && !kept->isEmpty()) {
        co_return QString::fromUtf8(*kept);
    }
    if (!config) {
        co_return QString();
    }
    const auto item = co_await config->loadConfig(QString::fromLatin1(kEntry));
    const QString *plain = item ? std::get_if<QString>(&item->value) : nullptr;
    if (!plain || plain->isEmpty()) {
        co_return QString();
    }
    const QString password = *plain;
    if (!co_await CredentialStore::write(QString::fromLatin1(kEntry), password.toUtf8())) {
        // Left where it was rather than lost.
        qDebug() << "the sync password could not be moved to the credential store";
        co_return password;
    }
    co_await _emptySetting(config);
    co_return password;
}

QCoro::Task<bool> SyncPassword::save(ConfigServiceLogic *config, QString password) {
    const bool kept = co_await CredentialStore::write(QString::fromLatin1(kEntry), password.toUtf8());
    if (config) {
        co_await _emptySetting(config);
    }
    co_return kept;
}

QCoro::Task<> SyncPassword::clear(ConfigServiceLogic *config) {
    co_await CredentialStore::remove(QString::fromLatin1(kEntry));
    if (config) {
        co_await _emptySetting(config);
    }
}

QCoro::Task<> SyncPassword::_emptySetting(ConfigServiceLogic *config) {
    auto item = co_await config->loadConfig(QString::fromLatin1(kEntry));
    const QString *plain = item ? std::get_if<QString>(&item->value) : nullptr;
    if (plain && !plain->isEmpty()) {
        co_await config->updateConfig(QString::fromLatin1(kEntry), QString());
    }
}

} // namespace tolvex
