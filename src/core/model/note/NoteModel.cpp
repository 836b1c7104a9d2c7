/*
 * Converts a note to and from JSON through the shared record code, handing the read note out as a
 * shared_ptr.
 */
#include "core/model/note/NoteModel.h"

#include "core/model/RecordJson.h"

namespace tolvex {

nlohmann::ordered_json NoteModel::toJson() const { return record::toJson(*this); }

std::shared_ptr<NoteModel> NoteModel::fromJson(const nlohmann::ordered_json &json) {
    return std::make_shared<NoteModel>(record::fromJson<NoteModel>(json));
}

} // namespace tolvex
