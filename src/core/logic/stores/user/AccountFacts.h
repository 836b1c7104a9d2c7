#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tolvex {

// What the account card shows of a user record.
struct AccountFacts {
    // First 4, "****", last 4 of an id longer than 7 UTF-16 units; else "--".
    static QString maskedId(const std::optional<QString> &id);
    // Whole days (toward zero) from createAt, an ISO-8601 date-time (no zone
    // means local time), to now; 0 when it is missing, empty or does not parse.
    static qint64 daysSince(const std::optional<QString> &createAt, const QDateTime &now);
};

} // namespace tolvex
