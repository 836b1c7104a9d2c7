#pragma once

#include "core/logic/stores/config/ConfigState.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace tolvex {

class Box;

// The settings store: box "configs", keyed by setting name, merged with the
// built-in defaults at load and after every change of a value.
class ConfigServiceLogic : public Controller {
public:
    static constexpr const char *kBoxName = "configs";

    // earlierDefaults: what the merge of the settings takes for values earlier
    // releases shipped (see ConfigState).
    explicit ConfigServiceLogic(ConfigState::EarlierDefaults earlierDefaults = ConfigState::builtInEarlierDefaults());

    ConfigState *state = nullptr;

    void onInit() override;

    // The stored setting of that name, or none.
    QCoro::Task<std::shared_ptr<ConfigItem>> loadConfig(QString name);
    // The stored setting's value; std::monostate when there is none.
    QCoro::Task<ConfigValue> loadValue(QString name);
    // Sets the value of a stored setting, writes it and merges again; a name
    // that is not stored changes nothing.
    QCoro::Task<> updateConfig(QString name, ConfigValue value);
    // Writes the record under its name; no merge, configs not reloaded.
    QCoro::Task<> saveConfig(std::shared_ptr<ConfigItem> item);
    static QString getDownLoadPath() { return ConfigState::getDownLoadPath(); }

    // The stored setting while the box is open, else none (immediate).
    std::shared_ptr<ConfigItem> storedConfig(const QString &name) const;
    // The maker's web site: setting "site_url" without trailing "/", or the
    // built-in address when it is unset or blank (immediate).
    QString siteUrl() const;
    // "sync_time" as stored, or nothing (immediate).
    std::optional<int> syncTime() const;

    // Opens the box when needed and runs the merge; what onInit starts.
    QCoro::Task<> load();

private:
    QCoro::Task<Box *> _openBox();

    Box *_box = nullptr;
};

} // namespace tolvex
