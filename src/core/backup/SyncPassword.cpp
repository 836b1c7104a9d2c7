#include "core/backup/SyncPassword.h"

#include "core/logic/stores/config/ConfigServiceLogic.h"
#include "core/storage/CredentialStore.h"

#include <QDebug>

#include <variant>

namespace tolvex {

// Awaited calls take named values: GCC 12 destroys temporaries inside a
// co_await expression twice.
namespace sync_password_detail {
const QString &entryName() {
    static const QString name = QString::fromLatin1(SyncPassword::kEntry);
    return name;
}
} // namespace sync_password_detail

using sync_password_detail::entryName;

QCoro::Task<QString> SyncPassword::load(CredentialStore secrets, ConfigServiceLogic *config) {
    const auto kept = co_await secrets.read(entryName());
    if (kept && !kept->isEmpty()) {
        co_return QString::fromUtf8(*kept);
    }
    if (!config) {
        co_return QString();
    }
    const auto item = co_await config->loadConfig(entryName());
    const QString *plain = item ? std::get_if<QString>(&item->value) : nullptr;
    if (!plain || plain->isEmpty()) {
        co_return QString();
    }
    const QString password = *plain;
    const QByteArray bytes = password.toUtf8();
    if (!co_await secrets.write(entryName(), bytes)) {
        // Left where it was rather than lost.
        qDebug() << "the sync password could not be moved to the credential store";
        co_return password;
    }
    co_await _emptySetting(config);
    co_return password;
}

QCoro::Task<bool> SyncPassword::save(CredentialStore secrets, ConfigServiceLogic *config, QString password) {
    const QByteArray bytes = password.toUtf8();
    const bool kept = co_await secrets.write(entryName(), bytes);
    if (config) {
        co_await _emptySetting(config);
    }
    co_return kept;
}

QCoro::Task<> SyncPassword::clear(CredentialStore secrets, ConfigServiceLogic *config) {
    co_await secrets.remove(entryName());
    if (config) {
        co_await _emptySetting(config);
    }
}

QCoro::Task<> SyncPassword::_emptySetting(ConfigServiceLogic *config) {
    auto item = co_await config->loadConfig(entryName());
    const QString *plain = item ? std::get_if<QString>(&item->value) : nullptr;
    if (plain && !plain->isEmpty()) {
        const ConfigValue empty = QString();
        co_await config->updateConfig(entryName(), empty);
    }
}

} // namespace tolvex
