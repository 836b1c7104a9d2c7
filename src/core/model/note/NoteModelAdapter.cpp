/*
 * Maps a note to box fields and back, with the same indices in both directions and in the record
 * table.
 */
#include "core/model/note/NoteModelAdapter.h"

namespace tolvex {

std::vector<BoxField> NoteModelAdapter::write(const NoteModel &r) const {
    return {{0, r.id},      {1, r.title},     {2, r.content},    {3, r.createdAt}, {4, r.updatedAt},
            {5, r.groupId}, {6, r.plainText}, {7, r.syncStatus}, {8, r.version},   {9, r.type}};
}

std::shared_ptr<NoteModel> NoteModelAdapter::read(const BoxFields &f) const {
    auto n = std::make_shared<NoteModel>();
    n->id = f.text(0);
    n->title = f.text(1);
    n->content = f.text(2);
    n->createdAt = f.dateTime(3);
    n->updatedAt = f.dateTime(4);
    n->groupId = f.text(5);
    // From here on a field may be missing: a record holding only indices 0 to 5 reads with an
    // empty plainText and zeros, so it counts as rich text.
    n->plainText = f.optText(6).value_or(QString());
    n->syncStatus = f.optInteger(7).value_or(0);
    n->version = f.optInteger(8).value_or(0);
    n->type = f.optInteger(9).value_or(0);
    return n;
}

} // namespace tolvex
