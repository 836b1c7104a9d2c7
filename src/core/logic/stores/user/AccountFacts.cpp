#include "core/logic/stores/user/AccountFacts.h"

#include <QTimeZone>

namespace tolvex {

QString AccountFacts::maskedId(const std::optional<QString> &id) {
    // QString::size counts UTF-16 code units.
    if (!id || id->size() <= 7) {
        return QStringLiteral("--");
    }
    return id->left(4) + QStringLiteral("****") + id->right(4);
}

qint64 AccountFacts::daysSince(const std::optional<QString> &createAt, const QDateTime &now) {
    if (!createAt || createAt->isEmpty()) {
        return 0;
    }
    // Qt reads a text without an offset as local time and honours "Z" and "+hh:mm".
    const QDateTime then = QDateTime::fromString(*createAt, Qt::ISODateWithMs);
    if (!then.isValid()) {
        return 0;
    }
    constexpr qint64 kMsPerDay = 86'400'000;
    // Integer division rounds toward zero, also for a date in the future.
    return then.msecsTo(now) / kMsPerDay;
}

} // namespace tolvex
