#pragma once

#include "core/model/supervisory_models/MonitorParseError.h"

#include <QString>

#include <optional>
#include <vector>

namespace tolvex {

// One memory report, in KiB as the remote kernel counts.
struct MemoryModel {
    std::optional<qint64> total, free, used, buffCache, swapTotal, swapUsed, swapFree;
    std::vector<qint64> usageHistory; // used percents, oldest first, at most 10

    MemoryModel() = default;
    MemoryModel(std::optional<qint64> total, std::optional<qint64> free, std::optional<qint64> used,
                std::optional<qint64> buffCache, std::optional<qint64> swapTotal, std::optional<qint64> swapUsed,
                std::optional<qint64> swapFree)
        : total(total), free(free), used(used), buffCache(buffCache), swapTotal(swapTotal), swapUsed(swapUsed),
          swapFree(swapFree) {}

    // Never fails: a document without a "memory" object gives all values absent.
    static MemoryModel fromJson(const Json &document);

    void addUsage(qint64 percent);
    // used ÷ total × 100, the fraction cut off; 0 without both or with total 0.
    qint64 usedPercent() const;
    static QString formatSize(std::optional<qint64> kib);

    Json toJson() const;
    QString toString() const;
};

} // namespace tolvex
