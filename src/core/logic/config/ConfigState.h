#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/registry/Controller.h"
#include "core/model/config_models/ConfigItem.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <vector>

namespace tolvex {

class Box;

// Every stored setting, ascending by name, and the application version.
class ConfigState : public Controller {
public:
    RxList<std::shared_ptr<ConfigItem>> configs;
    Rx<QString> appVersion{QStringLiteral("2.1.0")};

    // The 20 built-in settings in table order, built anew on every call.
    static std::vector<std::shared_ptr<ConfigItem>> getDefaultConfigs();
    // <downloads folder>/TolvexDownload (not created).
    static QString getDownLoadPath();
    // Same length and, position by position, the same id, name and tips.
    static bool areOptionsEqual(const std::vector<ConfigOption> &stored, const std::vector<ConfigOption> &defaults);

    // Merges the defaults into the box: adds missing settings, carries labels,
    // types and option lists over (resetting the value only when the type or
    // the option list changed, or when the value does not fit the type),
    // deletes settings the table does not know, and reloads configs.
    QCoro::Task<> fetchConfigs(Box *box);
};

} // namespace tolvex
