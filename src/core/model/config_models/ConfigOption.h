#pragma once

#include "core/model/RecordTable.h"
#include "core/storage/StoredRecord.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>

namespace tolvex {

// One choice of an option setting; stored only inside its ConfigItem.
class ConfigOption : public StoredRecord {
public:
    ConfigOption() = default;
    ConfigOption(std::int64_t id, QString name, QString tips) : id(id), name(std::move(name)), tips(std::move(tips)) {}

    std::int64_t id = 0; // the value the setting takes for this choice
    QString name;
    QString tips;

    nlohmann::ordered_json toJson() const;
    bool operator==(const ConfigOption &o) const { return id == o.id && name == o.name && tips == o.tips; }
};

template <>
struct RecordTable<ConfigOption> {
    static constexpr const char *name = "ConfigOption";
    static constexpr int typeId = 7;
    static constexpr auto fields = std::tuple{
        record::field("id", 0, &ConfigOption::id),
        record::field("name", 1, &ConfigOption::name),
        record::field("tips", 2, &ConfigOption::tips),
    };
};

} // namespace tolvex
