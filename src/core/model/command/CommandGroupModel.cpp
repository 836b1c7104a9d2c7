#include "core/model/command/CommandGroupModel.h"

#include "core/model/RecordJson.h"

namespace tolvex {

nlohmann::ordered_json CommandGroupModel::toJson() const { return record::toJson(*this); }

std::shared_ptr<CommandGroupModel> CommandGroupModel::fromJson(const nlohmann::ordered_json &json) {
    return std::make_shared<CommandGroupModel>(record::fromJson<CommandGroupModel>(json));
}

} // namespace tolvex
