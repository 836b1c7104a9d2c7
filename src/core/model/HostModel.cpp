#include "core/model/HostModel.h"

#include "core/model/JsonFields.h"

namespace tolvex {

nlohmann::ordered_json HostModel::toJson() const {
    nlohmann::ordered_json j;
    j["id"] = json::text(id);
    j["ipAddress"] = json::text(ipAddress);
    j["port"] = port;
    j["groupId"] = json::text(groupId);
    j["username"] = json::text(username);
    j["password"] = json::text(password);
    j["name"] = json::text(name);
    j["remark"] = json::text(remark);
    j["lastConnection"] = json::date(lastConnection);
    j["order"] = json::integer(order);
    j["connectionType"] = connectionType;
    j["encoding"] = json::text(encoding);
    j["syncStatus"] = syncStatus;
    j["certificateId"] = json::text(certificateId);
    j["version"] = version;
    j["connectStatus"] = connectStatus;
    j["jumpHostIds"] = json::textList(jumpHostIds);
    j["hostType"] = json::integer(hostType);
    j["extraParams"] = json::any(extraParams);
    return j;
}

std::shared_ptr<HostModel> HostModel::fromJson(const nlohmann::ordered_json &json) {
    const JsonFields f("HostModel", json);
    auto h = std::make_shared<HostModel>();
    h->id = f.text("id");
    h->ipAddress = f.text("ipAddress");
    h->port = f.integerOr("port", 22);
    h->groupId = f.text("groupId");
    h->username = f.text("username");
    h->password = f.optText("password");
    h->name = f.text("name");
    h->remark = f.optText("remark");
    h->lastConnection = f.lenientDate("lastConnection");
    h->order = f.optInteger("order");
    h->connectionType = f.integer("connectionType");
    h->encoding = f.text("encoding");
    h->syncStatus = f.integerOr("syncStatus", 0);
    h->certificateId = f.optText("certificateId");
    h->version = f.integerOr("version", 1);
    h->connectStatus = f.integerOr("connectStatus", 0);
    h->jumpHostIds = f.optTextList("jumpHostIds");
    h->hostType = f.integerOr("hostType", 0);
    h->extraParams = f.optObject("extraParams");
    return h;
}

namespace {
QString show(const nlohmann::ordered_json &v);

QString showMap(const nlohmann::ordered_json &o) {
    QStringList parts;
    for (const auto &[k, v] : o.items()) {
        parts << QString::fromStdString(k) + QStringLiteral(": ") + show(v);
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString show(const nlohmann::ordered_json &v) {
    if (v.is_null()) {
        return QStringLiteral("null");
    }
    if (v.is_string()) {
        return QString::fromStdString(v.get<std::string>());
    }
    if (v.is_object()) {
        return showMap(v);
    }
    return QString::fromStdString(v.dump());
}

QString show(const std::optional<std::int64_t> &v) { return v ? QString::number(*v) : QStringLiteral("null"); }
} // namespace

QString HostModel::toString() const {
    return QStringLiteral("HostModel{id: %1, type: %2, ip: %3, port: %4, user: %5, name: %6, connectStatus: %7, "
                          "extraParams: %8}")
        .arg(id, show(hostType), ipAddress, QString::number(port), username, name, QString::number(connectStatus),
             extraParams ? showMap(*extraParams) : QStringLiteral("null"));
}

} // namespace tolvex
