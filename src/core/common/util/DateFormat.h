#pragma once

#include <QDateTime>
#include <QString>

namespace tolvex {

// Date texts with the standard (CLDR) pattern letters, in local time.
QString formatDate(const QDateTime &time, const QString &pattern = QStringLiteral("yyyy-MM-dd HH:mm:ss"));

// The present local time as "yyyy-MM-dd HH:mm:ss".
QString getCurrentTimeStr();

// The present local time as "yyyyMMddHHmmss".
QString getCurrentFormattedDate();

} // namespace tolvex
