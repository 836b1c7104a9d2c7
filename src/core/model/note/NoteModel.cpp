#include "core/model/note/NoteModel.h"

#include "core/model/JsonFields.h"

namespace tolvex {

nlohmann::ordered_json NoteModel::toJson() const {
    nlohmann::ordered_json j;
    j["id"] = json::text(id);
    j["title"] = json::text(title);
    j["content"] = json::text(content);
    j["createdAt"] = json::date(createdAt);
    j["updatedAt"] = json::date(updatedAt);
    j["groupId"] = json::text(groupId);
    j["plainText"] = json::text(plainText);
    j["version"] = version; // before syncStatus in this form
    j["syncStatus"] = syncStatus;
    j["type"] = type;
    return j;
}

std::shared_ptr<NoteModel> NoteModel::fromJson(const nlohmann::ordered_json &json) {
    const JsonFields f("NoteModel", json);
    auto n = std::make_shared<NoteModel>();
    n->id = f.text("id");
    n->title = f.textOr("title", QString());
    n->content = f.textOr("content", QString());
    n->createdAt = f.date("createdAt");
    n->updatedAt = f.date("updatedAt");
    n->groupId = f.textOr("groupId", QString());
    n->plainText = f.textOr("plainText", QString());
    n->version = f.integerOr("version", 0);
    n->syncStatus = f.integerOr("syncStatus", 0);
    n->type = f.integerOr("type", 0);
    return n;
}

} // namespace tolvex
