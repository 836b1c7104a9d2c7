#pragma once

#include "core/model/RecordTable.h"
#include "core/storage/StoredRecord.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace tolvex {

// The one status record; box "activeStatus", key "1".
class ActiveStatusModel : public StoredRecord {
public:
    QString id = QStringLiteral("1");
    std::optional<QString> noticeRead;       // last dismissed notice id
    std::optional<std::int64_t> skipVersion; // build number the user skipped

    nlohmann::ordered_json toJson() const;
};

template <>
struct RecordTable<ActiveStatusModel> {
    static constexpr const char *name = "ActiveStatusModel";
    static constexpr int typeId = 9;
    static constexpr auto fields = std::tuple{
        record::field("id", 0, &ActiveStatusModel::id),
        record::field("noticeRead", 1, &ActiveStatusModel::noticeRead),
        record::field("skipVersion", 2, &ActiveStatusModel::skipVersion),
    };
};

} // namespace tolvex
