/*
 * Holds a host group as plain fields, with a table that ties each member to its JSON key and box
 * index. The JSON conversion goes by that table, while GroupModelAdapter repeats the same indices
 * by hand, so the two must change together.
 */
#pragma once

#include "core/model/RecordTable.h"
#include "core/storage/StoredRecord.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace tolvex {

// A host group; box "groups", keyed by id.
class GroupModel : public StoredRecord {
public:
    QString id;
    QString name;
    QString color; // eight hexadecimal digits, alpha first
    std::int64_t syncStatus = 0;
    std::int64_t version = 1;
    // A new group starts at 0, but a value absent from JSON or the box reads as none, not as this
    // 0.
    std::optional<std::int64_t> hostNum = 0;

    nlohmann::ordered_json toJson() const;
    // An absent "hostNum" gives none. Throws RecordFormatError.
    static std::shared_ptr<GroupModel> fromJson(const nlohmann::ordered_json &json);
};

template <>
struct RecordTable<GroupModel> {
    static constexpr const char *name = "GroupModel";
    static constexpr int typeId = 1;
    static constexpr auto fields = std::tuple{
        record::field("id", 0, &GroupModel::id),           record::field("name", 1, &GroupModel::name),
        record::field("color", 2, &GroupModel::color),     record::field("syncStatus", 3, &GroupModel::syncStatus),
        record::field("version", 4, &GroupModel::version), record::field("hostNum", 5, &GroupModel::hostNum),
    };
};

} // namespace tolvex
