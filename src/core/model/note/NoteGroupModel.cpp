/*
 * Converts a note group to and from JSON through the shared record code, handing the read group
 * out as a shared_ptr.
 */
#include "core/model/note/NoteGroupModel.h"

#include "core/model/RecordJson.h"

namespace tolvex {

nlohmann::ordered_json NoteGroupModel::toJson() const { return record::toJson(*this); }

std::shared_ptr<NoteGroupModel> NoteGroupModel::fromJson(const nlohmann::ordered_json &json) {
    return std::make_shared<NoteGroupModel>(record::fromJson<NoteGroupModel>(json));
}

} // namespace tolvex
