#include "core/model/GroupModel.h"

#include "core/model/JsonFields.h"

namespace tolvex {

nlohmann::ordered_json GroupModel::toJson() const {
    nlohmann::ordered_json j;
    j["id"] = json::text(id);
    j["name"] = json::text(name);
    j["color"] = json::text(color);
    j["syncStatus"] = syncStatus;
    j["version"] = version;
    j["hostNum"] = json::integer(hostNum);
    return j;
}

std::shared_ptr<GroupModel> GroupModel::fromJson(const nlohmann::ordered_json &json) {
    const JsonFields f("GroupModel", json);
    auto g = std::make_shared<GroupModel>();
    g->id = f.text("id");
    g->name = f.text("name");
    g->color = f.text("color");
    g->syncStatus = f.integer("syncStatus");
    g->version = f.integer("version");
    g->hostNum = f.optInteger("hostNum");
    return g;
}

} // namespace tolvex
