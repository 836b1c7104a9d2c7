#include "core/model/command/CommandGroupModel.h"

#include "core/model/JsonFields.h"

namespace tolvex {

nlohmann::ordered_json CommandGroupModel::toJson() const {
    nlohmann::ordered_json j;
    j["id"] = json::text(id);
    j["name"] = json::text(name);
    j["createTime"] = json::text(createTime);
    j["version"] = version;
    j["syncStatus"] = syncStatus;
    return j;
}

std::shared_ptr<CommandGroupModel> CommandGroupModel::fromJson(const nlohmann::ordered_json &json) {
    const JsonFields f("CommandGroupModel", json);
    auto g = std::make_shared<CommandGroupModel>();
    g->id = f.text("id");
    g->name = f.text("name");
    g->createTime = f.text("createTime");
    g->version = f.integer("version");
    g->syncStatus = f.integer("syncStatus");
    return g;
}

} // namespace tolvex
