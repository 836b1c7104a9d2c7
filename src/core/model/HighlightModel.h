#pragma once

#include "core/common/util/DateTime.h"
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

} // namespace tolvex
