#include "core/model/tunnel/ForwardModel.h"

#include "core/model/RecordJson.h"

namespace tolvex {

nlohmann::ordered_json ForwardModel::toJson() const { return record::toJson(*this); }

std::shared_ptr<ForwardModel> ForwardModel::fromJson(const nlohmann::ordered_json &json) {
    return std::make_shared<ForwardModel>(record::fromJson<ForwardModel>(json));
}

QString ForwardModel::toString() const {
    return QStringLiteral("Forward{uuid: %1, name: %2, hostUUID: %3, type: %4, localIP: %5, localPort: %6, "
                          "remoteHost: %7, remotePort: %8, isRunning: %9}")
        .arg(uuid, name, hostUUID, type, localIP, localPort, remoteHost, remotePort,
             isRunning ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace tolvex
