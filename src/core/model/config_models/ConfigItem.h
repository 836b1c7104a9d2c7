#pragma once

#include "core/model/config_models/ConfigOption.h"
#include "core/storage/StoredRecord.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace tolvex {

// A setting's value: none, a flag ("switch"), an integer ("number", and the
// chosen option's id for "option") or a text ("text").
using ConfigValue = std::variant<std::monostate, bool, std::int64_t, QString>;

// One setting; box "configs", keyed by name. The value of "syn_pwd" is secret.
class ConfigItem : public StoredRecord {
public:
    static constexpr const char *kSecretSetting = "syn_pwd";

    QString name;
    QString tips; // label on the settings page
    QString type; // "switch", "number", "text" or "option"
    ConfigValue value;
    std::optional<std::vector<ConfigOption>> options; // display order
    QString group;

    nlohmann::ordered_json toJson() const;
    bool isSecret() const { return name == QLatin1String(kSecretSetting); }
};

} // namespace tolvex
