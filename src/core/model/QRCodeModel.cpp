#include "core/model/QRCodeModel.h"

#include "core/model/JsonFields.h"

namespace tolvex {

nlohmann::ordered_json QRCodeModel::toJson() const {
    nlohmann::ordered_json j;
    j["id"] = id;
    j["name"] = json::text(name);
    j["url"] = json::text(url);
    j["type"] = type;
    j["state"] = state;
    return j;
}

QRCodeModel QRCodeModel::fromJson(const nlohmann::ordered_json &json) {
    const JsonFields f("QRCodeModel", json);
    QRCodeModel r;
    r.id = f.integer("id");
    r.name = f.text("name");
    r.url = f.text("url");
    r.type = f.integer("type");
    r.state = f.integer("state");
    return r;
}

} // namespace tolvex
