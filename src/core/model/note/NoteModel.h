#pragma once

#include "core/common/util/DateTime.h"
#include "core/storage/StoredRecord.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>

namespace tolvex {

// A note; box "notes", keyed by id.
class NoteModel : public StoredRecord {
public:
    QString id;
    QString title;
    QString content; // type 0: Quill Delta JSON text; type 1: Markdown
    DateTime createdAt;
    DateTime updatedAt;
    QString groupId;   // "" or "all" for a note in no group
    QString plainText; // for search and the note cards
    std::int64_t syncStatus = 0;
    std::int64_t version = 0;
    std::int64_t type = 0; // 0 rich text, 1 Markdown

    nlohmann::ordered_json toJson() const;
    // Dates are read strictly. Throws RecordFormatError.
    static std::shared_ptr<NoteModel> fromJson(const nlohmann::ordered_json &json);
};

} // namespace tolvex
