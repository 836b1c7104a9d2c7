#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/registry/Controller.h"
#include "core/model/config_models/ConfigItem.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace tolvex {

class Box;

// Every stored setting, ascending by name, and the application version.
class ConfigState : public Controller {
public:
    // Values earlier releases shipped as the default of a text setting (a
    // rotated key, a moved address), by setting name: a stored one was never
    // the user's choice and becomes today's default when the settings load.
    using EarlierDefaults = std::map<QString, QStringList>;
    // This release's table. A release that changes one of these defaults adds
    // the value it retires here.
    static EarlierDefaults builtInEarlierDefaults();

    // earlierDefaults: the table the merge replaces stored values by.
    explicit ConfigState(EarlierDefaults earlierDefaults = builtInEarlierDefaults());

    RxList<std::shared_ptr<ConfigItem>> configs;
    Rx<QString> appVersion{QStringLiteral("2.1.0")};

    // The Ed25519 key (PEM) that signs the installers; the signing half is kept
    // off this repository by the maintainers.
    static constexpr const char *kUpdatePublicKey = "-----BEGIN PUBLIC KEY-----\n"
                                                    "MCowBQYDK2VwAyEA+HAftRfupf0cuqwvbPRwegBSGInW6NneqSWQ6pxUeV4=\n"
                                                    "-----END PUBLIC KEY-----\n";
    // The maker's web site (the feedback page is "/feedback" under it).
    static constexpr const char *kSiteUrl = "https://tolvexpro.example";
    // Shown, blurred, for a QR-code entry without an image.
    static constexpr const char *kQrCodeFallbackUrl = "https://tolvexpro.example/static/qrcode.png";

    // The 23 built-in settings in table order, built anew on every call.
    static std::vector<std::shared_ptr<ConfigItem>> getDefaultConfigs();
    // <downloads folder>/TolvexDownload (not created).
    static QString getDownLoadPath();
    // Same length and, position by position, the same id, name and tips.
    static bool areOptionsEqual(const std::vector<ConfigOption> &stored, const std::vector<ConfigOption> &defaults);

    // Merges the defaults into the box: adds missing settings, carries labels,
    // types and option lists over (resetting the value only when the type or
    // the option list changed, or when the value does not fit the type),
    // replaces a stored earlier default by today's, deletes settings the
    // table does not know, and reloads configs.
    QCoro::Task<> fetchConfigs(Box *box);

private:
    const EarlierDefaults _earlierDefaults;
};

} // namespace tolvex
