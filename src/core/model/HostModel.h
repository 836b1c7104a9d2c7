#pragma once

#include "core/common/util/DateTime.h"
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

} // namespace tolvex
