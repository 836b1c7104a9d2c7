#include "core/model/UserModel.h"

#include "core/model/RecordJson.h"

namespace tolvex {

nlohmann::ordered_json UserModel::toJson() const { return record::toJson(*this); }

std::shared_ptr<UserModel> UserModel::fromJson(const nlohmann::ordered_json &json) {
    return std::make_shared<UserModel>(record::fromJson<UserModel>(json));
}

} // namespace tolvex
