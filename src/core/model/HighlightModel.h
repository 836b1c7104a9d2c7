#pragma once

#include "core/common/util/DateTime.h"
#include "core/model/RecordTable.h"
#include "core/storage/StoredRecord.h"

#include <QString>

#include <nlohmann/json.hpp>

namespace tolvex {

// A terminal highlight rule; box "highlights", keyed by id.
class HighlightModel : public StoredRecord {
public:
    QString id;
    QString name;
    QString regex;
    QString color; // "#" and six hexadecimal digits as a rule
    DateTime createdAt;

    nlohmann::ordered_json toJson() const;
};

template <>
struct RecordTable<HighlightModel> {
    static constexpr const char *name = "HighlightModel";
    static constexpr int typeId = 10;
    static constexpr auto fields = std::tuple{
        record::field("id", 0, &HighlightModel::id),
        record::field("name", 1, &HighlightModel::name),
        record::field("regex", 2, &HighlightModel::regex),
        record::field("color", 3, &HighlightModel::color),
        record::field("createdAt", 4, &HighlightModel::createdAt),
    };
};

} // namespace tolvex
