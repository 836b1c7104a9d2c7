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

DateTime DateTime::fromQDateTime(const QDateTime &dt) {
    return DateTime{dt.toMSecsSinceEpoch() * 1000, dt.timeSpec() != Qt::LocalTime};
}

std::int64_t DateTime::millis() const {
    // Floor division so instants before 1970 round towards the past.
    auto q = microsSinceEpoch / 1000;
    if (microsSinceEpoch % 1000 < 0) {
        --q;
    }
    return q;
}

QDateTime DateTime::toQDateTime() const {
    return utc ? QDateTime::fromMSecsSinceEpoch(millis(), QTimeZone::utc()) : QDateTime::fromMSecsSinceEpoch(millis());
}

QString DateTime::toIso() const {
    const std::int64_t ms = millis();
    const int micros = static_cast<int>(microsSinceEpoch - ms * 1000);
    QString text = toQDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (micros != 0) {
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    }
    if (utc) {
        text += QLatin1Char('Z');
    }
    return text;
}

QString DateTime::format(QStringView pattern) const { return toQDateTime().toString(pattern); }

namespace {

// Reads exactly n decimal digits at pos.
bool digits(QStringView s, qsizetype &pos, int n, int &out) {
    if (pos + n > s.size()) {
        return false;
    }
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = s[pos + i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
        v = v * 10 + (c.unicode() - '0');
    }
    pos += n;
    out = v;
    return true;
}

bool at(QStringView s, qsizetype pos, char c) { return pos < s.size() && s[pos] == QLatin1Char(c); }

} // namespace

std::optional<DateTime> DateTime::parseIso(QStringView s) {
    qsizetype p = 0;
    int year = 0, month = 0, day = 0;
    if (!digits(s, p, 4, year) || !at(s, p++, '-') || !digits(s, p, 2, month) || !at(s, p++, '-') ||
        !digits(s, p, 2, day)) {
        return std::nullopt;
    }
    const QDate date(year, month, day);
    if (!date.isValid()) {
        return std::nullopt;
    }
    int hour = 0, minute = 0, second = 0;
    std::int64_t micros = 0;
    if (p < s.size() && (at(s, p, 'T') || at(s, p, ' '))) {
        ++p;
        if (!digits(s, p, 2, hour)) {
            return std::nullopt;
        }
        if (at(s, p, ':')) {
            ++p;
            if (!digits(s, p, 2, minute)) {
                return std::nullopt;
            }
            if (at(s, p, ':')) {
                ++p;
                if (!digits(s, p, 2, second)) {
                    return std::nullopt;
                }
                if (at(s, p, '.') || at(s, p, ',')) {
                    ++p;
                    int n = 0;
                    std::int64_t scale = 100000;
                    while (p < s.size() && s[p].isDigit() && s[p].unicode() < 128) {
                        micros += (s[p].unicode() - '0') * scale;
                        scale /= 10;
                        ++p;
                        ++n;
                    }
                    if (n == 0) {
                        return std::nullopt;
                    }
                }
            }
        }
        if (hour > 23 || minute > 59 || second > 59) {
            return std::nullopt;
        }
    }
    bool zoned = false;
    int offsetMinutes = 0;
    if (at(s, p, 'Z') || at(s, p, 'z')) {
        zoned = true;
        ++p;
    } else if (at(s, p, '+') || at(s, p, '-')) {
        const int sign = at(s, p, '-') ? -1 : 1;
        ++p;
        int oh = 0, om = 0;
        if (!digits(s, p, 2, oh)) {
            return std::nullopt;
        }
        if (at(s, p, ':')) {
            ++p;
            if (!digits(s, p, 2, om)) {
                return std::nullopt;
            }
        } else if (p < s.size()) {
            if (!digits(s, p, 2, om)) {
                return std::nullopt;
            }
        }
        if (oh > 23 || om > 59) {
            return std::nullopt;
        }
        zoned = true;
        offsetMinutes = sign * (oh * 60 + om);
    }
    if (p != s.size()) {
        return std::nullopt;
    }
    const QTime time(hour, minute, second);
    std::int64_t ms = 0;
    if (zoned) {
        ms = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch() - std::int64_t(offsetMinutes) * 60000;
    } else {
        ms = QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch();
    }
    return DateTime{ms * 1000 + micros, zoned};
}

} // namespace tolvex
