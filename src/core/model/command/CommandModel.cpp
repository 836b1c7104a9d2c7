#include "core/model/command/CommandModel.h"

#include "core/model/JsonFields.h"

namespace tolvex {

nlohmann::ordered_json CommandModel::toJson() const {
    nlohmann::ordered_json j;
    j["id"] = json::text(id);
    j["name"] = json::text(name);
    j["code"] = json::text(code);
    j["codeParams"] = json::any(codeParams);
    j["groupId"] = json::text(groupId);
    j["createTime"] = json::text(createTime);
    j["version"] = version;
    j["syncStatus"] = syncStatus;
    j["share"] = share;
    return j;
}

std::shared_ptr<CommandModel> CommandModel::fromJson(const nlohmann::ordered_json &json) {
    const JsonFields f("CommandModel", json);
    auto c = std::make_shared<CommandModel>();
    c->id = f.text("id");
    c->name = f.text("name");
    c->code = f.text("code");
    c->codeParams = f.optObjectList("codeParams");
    c->groupId = f.optText("groupId");
    c->createTime = f.text("createTime");
    c->version = f.integer("version");
    c->syncStatus = f.integer("syncStatus");
    c->share = f.integer("share");
    return c;
}

} // namespace tolvex
