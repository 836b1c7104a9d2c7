#pragma once

#include "core/model/RecordTable.h"
#include "core/storage/StoredRecord.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>

namespace tolvex {

// A group of command snippets; box "commandGroups", keyed by id.
class CommandGroupModel : public StoredRecord {
public:
    QString id;
    QString name;
    QString createTime; // local "yyyy-MM-dd HH:mm:ss"
    std::int64_t version = 1;
    std::int64_t syncStatus = 0;

    nlohmann::ordered_json toJson() const;
    static std::shared_ptr<CommandGroupModel> fromJson(const nlohmann::ordered_json &json);
};

template <>
struct RecordTable<CommandGroupModel> {
    static constexpr const char *name = "CommandGroupModel";
    static constexpr int typeId = 8;
    static constexpr auto fields = std::tuple{
        record::field("id", 0, &CommandGroupModel::id),
        record::field("name", 1, &CommandGroupModel::name),
        record::field("createTime", 5, &CommandGroupModel::createTime),
        record::field("version", 6, &CommandGroupModel::version),
        record::field("syncStatus", 7, &CommandGroupModel::syncStatus),
    };
};

} // namespace tolvex
