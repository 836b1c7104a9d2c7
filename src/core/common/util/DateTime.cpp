#include "core/common/util/DateTime.h"

#include <QDateTime>
#include <QTimeZone>

namespace tolvex {

DateTime DateTime::now() {
    using namespace std::chrono;
    auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return DateTime{us, false};
}

DateTime DateTime::fromMillis(std::int64_t ms, bool isUtc) { return DateTime{ms * 1000, isUtc}; }

std::int64_t DateTime::millis() const {
    // Floor division so instants before 1970 round towards the past.
    auto q = microsSinceEpoch / 1000;
    if (microsSinceEpoch % 1000 < 0) {
        --q;
    }
    return q;
}

QString DateTime::toIso() const {
    const std::int64_t ms = millis();
    const int micros = static_cast<int>(microsSinceEpoch - ms * 1000);
    QDateTime dt = utc ? QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
                       : QDateTime::fromMSecsSinceEpoch(ms);
    QString text = dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (micros != 0) {
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    }
    if (utc) {
        text += QLatin1Char('Z');
    }
    return text;
}

} // namespace tolvex
