/*
 * Holds a note group as plain fields and describes them once in a table of JSON name, box index
 * and member. The box adapter repeats the indices by hand, so a new field has to be added in both
 * places.
 */
#pragma once

#include "core/common/util/DateTime.h"
#include "core/model/RecordTable.h"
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

template <>
struct RecordTable<NoteGroupModel> {
    static constexpr const char *name = "NoteGroupModel";
    // Must equal NoteGroupModelAdapter::kTypeId.
    static constexpr int typeId = 12;
    // The fallback of name is for JSON only: the box adapter reads it with plain text().
    // syncStatus and version fall back to 0 in the box as well.
    static constexpr auto fields = std::tuple{
        record::field("id", 0, &NoteGroupModel::id),
        record::field("name", 1, &NoteGroupModel::name).jsonOr(""),
        record::field("createdAt", 2, &NoteGroupModel::createdAt),
        record::field("updatedAt", 3, &NoteGroupModel::updatedAt),
        record::field("syncStatus", 4, &NoteGroupModel::syncStatus).orDefault(0),
        record::field("version", 5, &NoteGroupModel::version).orDefault(0),
    };
};

} // namespace tolvex
