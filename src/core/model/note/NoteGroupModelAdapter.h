/*
 * Ties NoteGroupModel to its box format under a fixed type id and record name.
 */
#pragma once

#include "core/model/note/NoteGroupModel.h"
#include "core/storage/BoxAdapter.h"

namespace tolvex {

// Type id 12 (tag 44), 6 fields, indices 0–5.
class NoteGroupModelAdapter : public RecordAdapter<NoteGroupModel> {
public:
    // Must equal RecordTable<NoteGroupModel>::typeId; the tag is this number plus 32, so changing
    // it changes the tag.
    static constexpr int kTypeId = 12;
    NoteGroupModelAdapter() : RecordAdapter(kTypeId) {}
    const char *recordName() const override { return "NoteGroupModel"; }

protected:
    std::vector<BoxField> write(const NoteGroupModel &r) const override;
    std::shared_ptr<NoteGroupModel> read(const BoxFields &f) const override;
};

} // namespace tolvex
