#pragma once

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

} // namespace tolvex
