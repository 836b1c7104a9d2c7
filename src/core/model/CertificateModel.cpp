#include "core/model/CertificateModel.h"

#include "core/model/JsonFields.h"

namespace tolvex {

nlohmann::ordered_json CertificateModel::toJson() const {
    nlohmann::ordered_json j;
    j["id"] = json::text(id);
    j["name"] = json::text(name);
    j["length"] = length;
    j["privateKey"] = json::text(privateKey);
    j["privateKeyPassword"] = json::text(privateKeyPassword);
    j["version"] = version;
    return j;
}

std::shared_ptr<CertificateModel> CertificateModel::fromJson(const nlohmann::ordered_json &json) {
    const JsonFields f("CertificateModel", json);
    auto c = std::make_shared<CertificateModel>();
    c->id = f.text("id");
    c->name = f.text("name");
    c->length = f.integer("length");
    c->privateKey = f.text("privateKey");
    c->privateKeyPassword = f.optText("privateKeyPassword");
    c->version = f.integer("version");
    return c;
}

} // namespace tolvex
