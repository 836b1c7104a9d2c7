#pragma once

#include "core/model/Json.h"

#include <QString>

namespace tolvex {

// A command-market category of the service's category list.
struct CommandMarketClassModel {
    qint64 id = 0;
    QString name;

    // id (integer) and name (text) are kept; userId (integer or absent), sort
    // (integer), createTime and updateTime (texts) are checked and dropped.
    // Throws std::invalid_argument on a missing or mistyped member.
    static CommandMarketClassModel fromJson(const Json &json);

    bool operator==(const CommandMarketClassModel &) const = default;
};

} // namespace tolvex
