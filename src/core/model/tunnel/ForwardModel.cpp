#include "core/model/tunnel/ForwardModel.h"

#include "core/model/JsonFields.h"

namespace tolvex {

nlohmann::ordered_json ForwardModel::toJson() const {
    nlohmann::ordered_json j;
    j["uuid"] = json::text(uuid);
    j["name"] = json::text(name);
    j["hostUUID"] = json::text(hostUUID);
    j["type"] = json::text(type);
    j["localIP"] = json::text(localIP);
    j["localPort"] = json::text(localPort);
    j["remoteHost"] = json::text(remoteHost);
    j["remotePort"] = json::text(remotePort);
    j["isRunning"] = isRunning;
    return j;
}

std::shared_ptr<ForwardModel> ForwardModel::fromJson(const nlohmann::ordered_json &json) {
    const JsonFields f("ForwardModel", json);
    auto m = std::make_shared<ForwardModel>();
    m->uuid = f.text("uuid");
    m->name = f.text("name");
    m->hostUUID = f.text("hostUUID");
    m->type = f.text("type");
    m->localIP = f.text("localIP");
    m->localPort = f.text("localPort");
    m->remoteHost = f.text("remoteHost");
    m->remotePort = f.text("remotePort");
    m->isRunning = f.flagOr("isRunning", false);
    return m;
}

QString ForwardModel::toString() const {
    return QStringLiteral("Forward{uuid: %1, name: %2, hostUUID: %3, type: %4, localIP: %5, localPort: %6, "
                          "remoteHost: %7, remotePort: %8, isRunning: %9}")
        .arg(uuid, name, hostUUID, type, localIP, localPort, remoteHost, remotePort,
             isRunning ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace tolvex
