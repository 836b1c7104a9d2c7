#include "core/model/note/NoteGroupModel.h"

#include "core/model/JsonFields.h"

namespace tolvex {

nlohmann::ordered_json NoteGroupModel::toJson() const {
    nlohmann::ordered_json j;
    j["id"] = json::text(id);
    j["name"] = json::text(name);
    j["createdAt"] = json::date(createdAt);
    j["updatedAt"] = json::date(updatedAt);
    j["syncStatus"] = syncStatus;
    j["version"] = version;
    return j;
}

std::shared_ptr<NoteGroupModel> NoteGroupModel::fromJson(const nlohmann::ordered_json &json) {
    const JsonFields f("NoteGroupModel", json);
    auto g = std::make_shared<NoteGroupModel>();
    g->id = f.text("id");
    g->name = f.textOr("name", QString());
    g->createdAt = f.date("createdAt");
    g->updatedAt = f.date("updatedAt");
    g->syncStatus = f.integerOr("syncStatus", 0);
    g->version = f.integerOr("version", 0);
    return g;
}

} // namespace tolvex
