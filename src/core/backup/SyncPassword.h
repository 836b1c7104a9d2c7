#pragma once

#include <QCoroTask>
#include <QString>

#include "core/storage/CredentialStore.h"

namespace tolvex {

class ConfigServiceLogic;

// The user's sync password: the entry "syn_pwd" of the given credential store.
// A plain "syn_pwd" setting left by an earlier installation is moved there on
// first read and emptied in the settings box. The password is never logged.
class SyncPassword {
public:
    static constexpr const char *kEntry = "syn_pwd";

    // The password; "" when none is kept.
    static QCoro::Task<QString> load(CredentialStore secrets, ConfigServiceLogic *config);
    // Keeps the password; false when no place took it (the plain setting is emptied either way).
    static QCoro::Task<bool> save(CredentialStore secrets, ConfigServiceLogic *config, QString password);
    // Forgets it in both places.
    static QCoro::Task<> clear(CredentialStore secrets, ConfigServiceLogic *config);

private:
    static QCoro::Task<> _emptySetting(ConfigServiceLogic *config);
};

} // namespace tolvex
