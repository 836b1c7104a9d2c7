#pragma once

#include "core/common/util/DateTime.h"
#include "core/storage/StoredRecord.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>

namespace tolvex {

// A group of notes; box "note_groups", keyed by id.
class NoteGroupModel : public StoredRecord {
public:
    QString id;
    QString name;
    DateTime createdAt;
    DateTime updatedAt;
    std::int64_t syncStatus = 0;
    std::int64_t version = 0;

    nlohmann::ordered_json toJson() const;
    // Dates are read strictly. Throws RecordFormatError.
    static std::shared_ptr<NoteGroupModel> fromJson(const nlohmann::ordered_json &json);
};

} // namespace tolvex
