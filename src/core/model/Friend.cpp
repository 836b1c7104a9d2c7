#include "core/model/Friend.h"

#include "core/model/JsonFields.h"

namespace tolvex {

nlohmann::ordered_json Friend::toJson() const {
    nlohmann::ordered_json j;
    j["id"] = id;
    j["name"] = json::text(name);
    j["description"] = json::text(description);
    j["svgBlack"] = json::text(svgBlack);
    j["svgWhite"] = json::text(svgWhite);
    j["url"] = json::text(url);
    j["state"] = state;
    j["sort"] = sort;
    return j;
}

Friend Friend::fromJson(const nlohmann::ordered_json &json) {
    const JsonFields f("Friend", json);
    Friend r;
    r.id = f.integer("id");
    r.name = f.text("name");
    r.description = f.text("description");
    r.svgBlack = f.text("svgBlack");
    r.svgWhite = f.text("svgWhite");
    r.url = f.text("url");
    r.state = f.integer("state");
    r.sort = f.integerOr("sort", 0);
    return r;
}

} // namespace tolvex
