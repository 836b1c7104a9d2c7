/*
 * Turns raw probe output into checked values and joins a new reading to the one before it. The
 * functions keep no state of their own: the previous model comes in as an argument and the merged
 * one is returned, while unreadable output ends in a MonitorParseError.
 */
#include "session/probes/ProbeReports.h"

#include <chrono>
#include <cmath>

namespace tolvex {

QString ProbeReports::text(const QByteArray &output) { return QString::fromUtf8(output); }

Json ProbeReports::document(const QByteArray &output) {
    const QByteArray clean = text(output).trimmed().toUtf8();
    try {
        return Json::parse(clean.constBegin(), clean.constEnd());
    } catch (const Json::exception &e) {
        throw MonitorParseError(std::string("not a JSON report: ") + e.what());
    }
}

qint64 ProbeReports::uptimeSeconds(const QByteArray &output) {
    bool ok = false;
    const qint64 s = text(output).trimmed().toLongLong(&ok);
    if (!ok || s < 0) {
        throw MonitorParseError("the uptime is not a number of seconds: " + text(output).trimmed().toStdString());
    }
    return s;
}

QString ProbeReports::uptimeText(qint64 seconds) {
    // Minutes are dropped, not rounded: 93600 s is 1 day and 2 hours, while 88200 s (a day and a
    // half hour) shows the day alone.
    const qint64 days = seconds / 86400;
    const qint64 hours = (seconds % 86400) / 3600;
    if (days < 1) {
        return hours < 1 ? QStringLiteral(u"不满一个小时") : QStringLiteral(u"%1 小时").arg(hours);
    }
    return hours < 1 ? QStringLiteral(u"%1 天").arg(days) : QStringLiteral(u"%1 天 %2 小时").arg(days).arg(hours);
}

CpuHistory ProbeReports::cpuHistoryWith(const CpuHistory &current, const CpuGroup &sample, qint64 now) {
    CpuHistory next = current;
    auto add = [&](const CpuCore &c) {
        std::vector<CpuUsagePoint> points = next[c.key];
        points.push_back({now, c.usage});
        // A call adds one point per key, so dropping the single oldest is enough: the 61st point
        // pushes out the first.
        if (points.size() > static_cast<std::size_t>(kCpuPointsKept)) {
            points.erase(points.begin());
        }
        next[c.key] = std::move(points);
    };
    for (const CpuCore &c : sample.cores) {
        add(c);
    }
    CpuCore avg = sample.avg;
    avg.key = QStringLiteral("avg");
    add(avg);
    // std::map orders as the Part wants: "avg" before every "cpu…" key, and the
    // core keys as texts ("cpu10" before "cpu2").
    return next;
}

std::optional<MemoryModel> ProbeReports::memoryWithHistory(const MemoryModel &previous, MemoryModel fresh) {
    if (!fresh.total || *fresh.total == 0) {
        return std::nullopt;
    }
    // The old history has to be copied before the new percent is added, or the copy would
    // overwrite it.
    fresh.usageHistory = previous.usageHistory;
    fresh.addUsage(fresh.usedPercent());
    return fresh;
}

NetworkStatModel ProbeReports::networkWithRates(const NetworkStatModel &previous, NetworkStatModel fresh) {
    if (previous.networkStat.empty()) {
        return fresh;
    }
    using namespace std::chrono;
    microseconds elapsed = seconds(2);
    // Uptimes of 100.00 and 102.35 give 2350000 microseconds. An equal uptime also falls back to 2
    // s, as no rate can be taken over zero time.
    if (previous.uptime && fresh.uptime && *fresh.uptime > *previous.uptime) {
        elapsed = microseconds(std::llround((*fresh.uptime - *previous.uptime) * 1e6));
    }
    fresh.updateRates(previous, elapsed);
    return fresh;
}

} // namespace tolvex
