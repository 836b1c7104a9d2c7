#pragma once

#include "core/model/Json.h"

#include <QString>

#include <cstdint>

namespace tolvex {

// One shared command as the service's market page lists it. Only the fields
// the market shows or sends are read by the client; the others are kept so a
// record reads and prints as the service sent it.
struct CommandMarketModel {
    QString id;
    std::int64_t parentId = 0;
    std::int64_t userId = 0;
    std::int64_t classId = 0;
    QString title;
    QString remark;
    QString content; // placeholders as in the command editor
    std::int64_t share = 0;
    std::int64_t score = 0;
    std::int64_t useNum = 0;
    std::int64_t likeNum = 0;
    QString createTime;
    QString updateTime; // shown as sent
    std::int64_t deleted = 0;
    QString commandClassName;
    bool myself = false; // shared by the logged-in user
    bool use = false;    // already downloaded by the logged-in user
    bool like = false;
    QString userName;
    QString syncCommandId; // the sharer's own command; names the record when withdrawn

    // Every member is required with its JSON type except userId (integer),
    // title and remark (texts), which may be missing or null. Throws
    // RecordFormatError naming the offending member.
    static CommandMarketModel fromJson(const Json &json);

    // "CommandMarketModel{id: …, parentId: …, …, userName: …}" for diagnostics.
    QString toString() const;

    bool operator==(const CommandMarketModel &) const = default;
};

} // namespace tolvex
