#pragma once

#include "core/model/RecordTable.h"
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

template <>
struct RecordTable<ForwardModel> {
    static constexpr const char *name = "ForwardModel";
    static constexpr int typeId = 13;
    static constexpr auto fields = std::tuple{
        record::field("uuid", 0, &ForwardModel::uuid),
        record::field("name", 1, &ForwardModel::name),
        record::field("hostUUID", 2, &ForwardModel::hostUUID),
        record::field("type", 3, &ForwardModel::type),
        record::field("localIP", 4, &ForwardModel::localIP),
        record::field("localPort", 5, &ForwardModel::localPort),
        record::field("remoteHost", 6, &ForwardModel::remoteHost),
        record::field("remotePort", 7, &ForwardModel::remotePort),
        record::field("isRunning", 8, &ForwardModel::isRunning).jsonOr(false),
    };
};

} // namespace tolvex
