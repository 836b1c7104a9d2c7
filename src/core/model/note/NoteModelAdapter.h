/*
 * Ties NoteModel to its box format under a fixed type id and record name.
 */
#pragma once

#include "core/model/note/NoteModel.h"
#include "core/storage/BoxAdapter.h"

namespace tolvex {

// Type id 11 (tag 43), 10 fields, indices 0–9.
class NoteModelAdapter : public RecordAdapter<NoteModel> {
public:
    // Must equal RecordTable<NoteModel>::typeId; the tag is this number plus 32.
    static constexpr int kTypeId = 11;
    NoteModelAdapter() : RecordAdapter(kTypeId) {}
    const char *recordName() const override { return "NoteModel"; }

protected:
    std::vector<BoxField> write(const NoteModel &r) const override;
    std::shared_ptr<NoteModel> read(const BoxFields &f) const override;
};

} // namespace tolvex
