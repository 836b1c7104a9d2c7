#include "core/model/command/CommandModel.h"

#include "core/model/RecordJson.h"

namespace tolvex {

nlohmann::ordered_json CommandModel::toJson() const { return record::toJson(*this); }

std::shared_ptr<CommandModel> CommandModel::fromJson(const nlohmann::ordered_json &json) {
    return std::make_shared<CommandModel>(record::fromJson<CommandModel>(json));
}

} // namespace tolvex
