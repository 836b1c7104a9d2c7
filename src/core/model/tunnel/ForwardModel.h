#pragma once

#include "core/storage/StoredRecord.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <memory>

namespace tolvex {

// A port forward of a host; box "forwards", keyed by uuid.
class ForwardModel : public StoredRecord {
public:
    QString uuid;
    QString name;
    QString hostUUID; // id of the HostModel
    QString type;     // "0" local, "1" remote
    QString localIP;
    QString localPort; // as text
    QString remoteHost;
    QString remotePort; // as text
    bool isRunning = false;

    nlohmann::ordered_json toJson() const;
    // An absent "isRunning" gives false. Throws RecordFormatError.
    static std::shared_ptr<ForwardModel> fromJson(const nlohmann::ordered_json &json);
    // "Forward{uuid: ..., ...}" for the debug console.
    QString toString() const;
};

} // namespace tolvex
