#pragma once

#include "core/model/supervisory_models/MonitorParseError.h"

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace tolvex {

// Bytes per second between two reports.
struct RateEntry {
    double rxRate = 0;
    double txRate = 0;
    bool operator==(const RateEntry &) const = default;
};

// One network interface.
struct NetworkStat {
    std::optional<QString> interface;
    std::optional<qint64> rxBytes;
    std::optional<qint64> txBytes;
    std::vector<RateEntry> history; // oldest first, at most 10

    // Never fails: a mistyped value gives an interface without name or counters.
    static NetworkStat fromJson(const Json &object);
    // Appends the rates since `previous` over `elapsed` (nothing when a counter
    // is absent or the interval is not positive).
    RateEntry calculateRateAndUpdateHistory(const NetworkStat &previous, std::chrono::microseconds elapsed);
    Json toJson() const;
};

// The network report.
struct NetworkStatModel {
    std::vector<NetworkStat> networkStat;
    // The remote's seconds since boot when the counters were read ("uptime"),
    // so rates use the real interval between two reports.
    std::optional<double> uptime;

    static NetworkStatModel fromJson(const Json &document);
    // Rates of every interface against the same-named one of `previous`, and
    // its history carried over (the last 10 entries).
    void updateRates(const NetworkStatModel &previous, std::chrono::microseconds elapsed);
    Json toJson() const;
};

struct SizeFormatter {
    static QString formatSize(qint64 bytes);
};

} // namespace tolvex
