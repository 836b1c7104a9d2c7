#pragma once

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
    std::optional<std::int64_t> hostNum = 0;

    nlohmann::ordered_json toJson() const;
    // An absent "hostNum" gives none. Throws RecordFormatError.
    static std::shared_ptr<GroupModel> fromJson(const nlohmann::ordered_json &json);
};

} // namespace tolvex
