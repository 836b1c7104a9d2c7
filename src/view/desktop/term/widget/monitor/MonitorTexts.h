#pragma once

#include "core/model/supervisory_models/CpuModels.h"
#include "core/model/supervisory_models/TopProcesses.h"

#include <QColor>
#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace tolvex {

// The texts and colours the monitor panel and its process table derive from
// the monitor records, kept apart from the widgets so they can be checked alone.
struct MonitorTexts {
    // A CPU percent in its shortest decimal form with at least one digit after
    // the point (7 → "7.0", 12.25 → "12.25").
    static QString cpuPercent(double value);
    // "23 ms", or "- ms" without a reply time of at least 1.
    static QString latency(std::optional<int> replyMs);

    // A size in KiB with one decimal: KB below 1024, GB from 1 GiB, else MB.
    static QString formatKBRounded(qint64 kib);
    // The used ratio of a file system, none when its size is 0.
    static std::optional<double> usedRatio(qint64 size, qint64 available);
    // The colour of a used ratio (none: the lowest row).
    static QColor diskColor(std::optional<double> ratio);

    // The chart's series in display order: "avg" first, the rest by key text.
    static std::vector<std::pair<QString, std::vector<CpuUsagePoint>>>
    chartSeries(const std::map<QString, std::vector<CpuUsagePoint>> &history);
    // The palette entry a key hashes to; the same key gives the same entry.
    static QColor paletteColor(const QString &key);
    // The name a series shows in the tooltip.
    static QString seriesName(const QString &key);
    // One tooltip line: name, usage and local time.
    static QString tooltipLine(const QString &key, const CpuUsagePoint &point);

    // Process table values.
    static QString processMemory(const TopProcess &p);
    static QString processCpu(const TopProcess &p);
    static QString byteSize(std::optional<qint64> bytes);
    static QColor loadColor(double percent);
    static QColor stateColor(const std::optional<QString> &state);
    static QString stateMeaning(const std::optional<QString> &state);
    // The text "复制全部信息" copies: thirteen lines, each ending in a line feed.
    static QString processDetails(const TopProcess &p);
    // "未知" for an absent value.
    static QString orUnknown(const std::optional<QString> &v);
    static QString orUnknown(const std::optional<qint64> &v);
};

} // namespace tolvex
