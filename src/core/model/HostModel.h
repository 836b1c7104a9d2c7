#pragma once

#include "core/common/util/DateTime.h"
#include "core/model/RecordTable.h"
#include "core/storage/StoredRecord.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace tolvex {

// A saved host; box "hosts", keyed by id. password is a secret field.
class HostModel : public StoredRecord {
public:
    enum HostType : std::int64_t { Ssh = 0, Serial = 1 };

    QString id;
    QString ipAddress;
    std::int64_t port = 22;
    QString groupId; // "default" for a host in no group
    QString username;
    std::optional<QString> password; // secret
    QString name;
    std::optional<QString> remark;
    std::optional<DateTime> lastConnection;
    std::optional<std::int64_t> order; // none counts as 0
    std::int64_t connectionType = 0;   // 0 password, 1 stored key, 2 keyboard-interactive
    QString encoding;
    std::int64_t syncStatus = 0;
    std::optional<QString> certificateId;
    std::int64_t version = 1;
    std::optional<QStringList> jumpHostIds;            // connection order
    std::optional<std::int64_t> hostType = 0;          // 0 SSH, 1 serial; none counts as SSH
    std::optional<nlohmann::ordered_json> extraParams; // object: "comPort", "baudRate"
    std::int64_t connectStatus = 0;                    // JSON form only

    nlohmann::ordered_json toJson() const;
    // Throws RecordFormatError.
    static std::shared_ptr<HostModel> fromJson(const nlohmann::ordered_json &json);
    // "HostModel{id: ..., type: ..., ...}" for the debug console.
    QString toString() const;
};

template <>
struct RecordTable<HostModel> {
    static constexpr const char *name = "HostModel";
    static constexpr int typeId = 0;
    static constexpr auto fields = std::tuple{
        record::field("id", 0, &HostModel::id),
        record::field("ipAddress", 1, &HostModel::ipAddress),
        record::field("port", 2, &HostModel::port).jsonOr(22),
        record::field("groupId", 3, &HostModel::groupId),
        record::field("username", 4, &HostModel::username),
        record::field("password", 5, &HostModel::password).secret(),
        record::field("name", 6, &HostModel::name),
        record::field("remark", 7, &HostModel::remark),
        record::field("lastConnection", 8, &HostModel::lastConnection).lenientDate(),
        record::field("order", 9, &HostModel::order),
        record::field("connectionType", 10, &HostModel::connectionType),
        record::field("encoding", 11, &HostModel::encoding),
        record::field("syncStatus", 12, &HostModel::syncStatus).jsonOr(0),
        record::field("certificateId", 13, &HostModel::certificateId),
        record::field("version", 14, &HostModel::version).jsonOr(1),
        record::jsonOnly("connectStatus", &HostModel::connectStatus).jsonOr(0),
        record::field("jumpHostIds", 15, &HostModel::jumpHostIds),
        // The box keeps a missing type as none; JSON reads it as an SSH host.
        record::field("hostType", 16, &HostModel::hostType).jsonOr(0),
        record::field("extraParams", 17, &HostModel::extraParams).object(),
    };
};

} // namespace tolvex
