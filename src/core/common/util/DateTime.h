#pragma once

#include <QString>
#include <QStringView>

#include <chrono>
#include <cstdint>
#include <optional>

class QDateTime;

namespace tolvex {

// An instant with microsecond precision, marked local or UTC.
struct DateTime {
    std::int64_t microsSinceEpoch = 0;
    bool utc = false;

    static DateTime now(); // local
    static DateTime fromMillis(std::int64_t ms, bool utc);
    static DateTime fromQDateTime(const QDateTime &dt); // UTC when dt is not local time
    std::int64_t millis() const;                        // floored
    QDateTime toQDateTime() const;                      // millisecond precision

    // The same instant marked the other way.
    DateTime toUtc() const { return DateTime{microsSinceEpoch, true}; }
    DateTime toLocal() const { return DateTime{microsSinceEpoch, false}; }

    // yyyy-MM-ddTHH:mm:ss.mmm, three more digits when the microseconds are not
    // zero, "Z" for UTC and no zone for local time.
    QString toIso() const;

    // Formats with a QDateTime pattern in the instant's own zone ("yyyy-MM-dd HH:mm:ss").
    QString format(QStringView pattern) const;

    // Reads an ISO-8601 date text: yyyy-MM-dd, optionally followed by "T" or a
    // blank and HH[:mm[:ss[.fraction]]] (point or comma, any number of
    // digits, kept to the microsecond), then optionally "Z" or an offset
    // ±hh, ±hh:mm or ±hhmm. A zone makes the result UTC, otherwise it is local.
    // Returns nothing for any other text.
    static std::optional<DateTime> parseIso(QStringView text);

    bool operator==(const DateTime &) const = default;
};

} // namespace tolvex
