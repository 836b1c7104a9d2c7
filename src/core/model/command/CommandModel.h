#pragma once

#include "core/model/RecordTable.h"
#include "core/storage/StoredRecord.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace tolvex {

// A command snippet; box "commands", keyed by id. A parameter in code is
// written "{[$" name "]}".
class CommandModel : public StoredRecord {
public:
    QString id;
    QString name;
    QString code;
    // Array of {"index": {"start", "end"}, "content", "paramName"}; offsets in UTF-16 code units.
    std::optional<nlohmann::ordered_json> codeParams;
    std::optional<QString> groupId = QStringLiteral("0"); // "0" is the root
    QString createTime;                                   // local "yyyy-MM-dd HH:mm:ss"
    std::int64_t version = 1;
    std::int64_t syncStatus = 0;
    std::int64_t share = 0;

    nlohmann::ordered_json toJson() const;
    // An absent "groupId" gives none. Throws RecordFormatError.
    static std::shared_ptr<CommandModel> fromJson(const nlohmann::ordered_json &json);
};

template <>
struct RecordTable<CommandModel> {
    static constexpr const char *name = "CommandModel";
    static constexpr int typeId = 4;
    static constexpr auto fields = std::tuple{
        record::field("id", 0, &CommandModel::id),
        record::field("name", 1, &CommandModel::name),
        record::field("code", 2, &CommandModel::code),
        record::field("codeParams", 3, &CommandModel::codeParams).objectList(),
        record::field("groupId", 4, &CommandModel::groupId),
        record::field("createTime", 5, &CommandModel::createTime),
        record::field("version", 6, &CommandModel::version),
        record::field("syncStatus", 7, &CommandModel::syncStatus),
        record::field("share", 8, &CommandModel::share),
    };
};

} // namespace tolvex
