#include "core/model/UserModel.h"

#include "core/model/JsonFields.h"

namespace tolvex {

nlohmann::ordered_json UserModel::toJson() const {
    nlohmann::ordered_json j;
    j["id"] = json::text(id);
    j["name"] = json::text(name);
    j["pwd"] = json::text(pwd);
    j["token"] = json::text(token);
    j["email"] = json::text(email);
    j["createAt"] = json::text(createAt);
    j["regIp"] = json::text(regIp);
    j["source"] = json::text(source);
    j["personId"] = json::text(personId);
    j["shareToken"] = json::text(shareToken);
    j["status"] = status;
    return j;
}

std::shared_ptr<UserModel> UserModel::fromJson(const nlohmann::ordered_json &json) {
    const JsonFields f("UserModel", json);
    auto u = std::make_shared<UserModel>();
    u->id = f.optText("id");
    u->name = f.optText("name");
    u->pwd = f.optText("pwd");
    u->token = f.optText("token");
    u->email = f.optText("email");
    u->createAt = f.optText("createAt");
    u->regIp = f.optText("regIp");
    u->source = f.optText("source");
    u->personId = f.optText("personId");
    u->shareToken = f.optText("shareToken");
    u->status = f.integer("status");
    return u;
}

} // namespace tolvex
