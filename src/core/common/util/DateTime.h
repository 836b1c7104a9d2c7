#pragma once

#include <QString>

#include <chrono>
#include <cstdint>

namespace tolvex {

// An instant with microsecond precision, marked local or UTC.
struct DateTime {
    std::int64_t microsSinceEpoch = 0;
    bool utc = false;

    static DateTime now();                              // local
    static DateTime fromMillis(std::int64_t ms, bool utc);
    std::int64_t millis() const;

    // yyyy-MM-ddTHH:mm:ss.mmm, three more digits when the microseconds are not
    // zero, "Z" for UTC and no zone for local time.
    QString toIso() const;

    bool operator==(const DateTime &) const = default;
};

} // namespace tolvex
