/*
 * Maps a note group to box fields and back; the indices must match in both directions and in the
 * record table.
 */
#include "core/model/note/NoteGroupModelAdapter.h"

namespace tolvex {

std::vector<BoxField> NoteGroupModelAdapter::write(const NoteGroupModel &r) const {
    return {{0, r.id}, {1, r.name}, {2, r.createdAt}, {3, r.updatedAt}, {4, r.syncStatus}, {5, r.version}};
}

std::shared_ptr<NoteGroupModel> NoteGroupModelAdapter::read(const BoxFields &f) const {
    auto g = std::make_shared<NoteGroupModel>();
    g->id = f.text(0);
    g->name = f.text(1);
    g->createdAt = f.dateTime(2);
    g->updatedAt = f.dateTime(3);
    // A stored group without syncStatus or version still reads, with 0 for each.
    g->syncStatus = f.optInteger(4).value_or(0);
    g->version = f.optInteger(5).value_or(0);
    return g;
}

} // namespace tolvex
