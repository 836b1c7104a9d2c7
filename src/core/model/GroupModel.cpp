/*
 * Runs GroupModel's JSON conversion through its RecordTable; a group read from JSON is placed in a
 * new shared object.
 */
#include "core/model/GroupModel.h"

#include "core/model/RecordJson.h"

namespace tolvex {

nlohmann::ordered_json GroupModel::toJson() const { return record::toJson(*this); }

std::shared_ptr<GroupModel> GroupModel::fromJson(const nlohmann::ordered_json &json) {
    return std::make_shared<GroupModel>(record::fromJson<GroupModel>(json));
}

} // namespace tolvex
