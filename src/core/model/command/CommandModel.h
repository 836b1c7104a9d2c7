#pragma once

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

} // namespace tolvex
