#pragma once

#include "core/model/RecordTable.h"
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

template <>
struct RecordTable<ConfigItem> {
    static constexpr const char *name = "ConfigItem";
    static constexpr int typeId = 6;
    static constexpr auto fields = std::tuple{
        record::field("name", 0, &ConfigItem::name),
        record::field("tips", 1, &ConfigItem::tips),
        record::field("type", 2, &ConfigItem::type),
        record::field("value", 3, &ConfigItem::value).secretIf(&ConfigItem::isSecret),
        record::field("options", 4, &ConfigItem::options),
        record::field("group", 5, &ConfigItem::group),
    };
};

} // namespace tolvex
