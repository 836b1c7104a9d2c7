#pragma once

#include "core/common/util/DateTime.h"
#include "core/model/RecordTable.h"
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

template <>
struct RecordTable<NoteModel> {
    static constexpr const char *name = "NoteModel";
    static constexpr int typeId = 11;
    static constexpr auto fields = std::tuple{
        record::field("id", 0, &NoteModel::id),
        record::field("title", 1, &NoteModel::title).jsonOr(""),
        record::field("content", 2, &NoteModel::content).jsonOr(""),
        record::field("createdAt", 3, &NoteModel::createdAt),
        record::field("updatedAt", 4, &NoteModel::updatedAt),
        record::field("groupId", 5, &NoteModel::groupId).jsonOr(""),
        record::field("plainText", 6, &NoteModel::plainText).orDefault(""),
        // JSON carries version before syncStatus; the box has them the other way.
        record::field("version", 8, &NoteModel::version).orDefault(0),
        record::field("syncStatus", 7, &NoteModel::syncStatus).orDefault(0),
        record::field("type", 9, &NoteModel::type).orDefault(0),
    };
};

} // namespace tolvex
