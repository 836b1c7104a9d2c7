#include "view/desktop/term/status/StatusReadouts.h"

#include "view/desktop/term/widget/monitor/MonitorTexts.h"

#include <cmath>

namespace tolvex {

QString StatusReadouts::cpuText(const std::optional<CpuGroup> &cpu) {
    if (!cpu) {
        return QStringLiteral("CPU: -");
    }
    return QStringLiteral("CPU: ") + MonitorTexts::cpuPercent(cpu->avg.usage) + QLatin1Char('%');
}

QString StatusReadouts::memoryText(const MemoryModel &memory) {
    return QStringLiteral("内存: ") + QString::number(memory.usedPercent()) + QStringLiteral("% ");
}

QString StatusReadouts::rootText(const FileSystemData &disks) {
    const auto root = disks.getRoot();
    return QStringLiteral("文件管理: ") + (root ? root->percent : QStringLiteral("-"));
}

const NetworkStat *StatusReadouts::shownInterface(const NetworkStatModel &report, const QString &selected) {
    const auto &all = report.networkStat;
    if (all.empty()) {
        return nullptr;
    }
    if (!selected.isEmpty()) {
        for (const auto &stat : all) {
            if (stat.interface && *stat.interface == selected) {
                return &stat;
            }
        }
    }
    // Nothing chosen, or the chosen one left the report: the first stands in.
    return &all.front();
}

RateEntry StatusReadouts::shownRates(const NetworkStatModel &report, const QString &selected) {
    const NetworkStat *stat = shownInterface(report, selected);
    if (!stat || stat->history.empty()) {
        return {};
    }
    return stat->history.back();
}

QString StatusReadouts::rateText(double bytesPerSecond) {
    const double whole = std::isfinite(bytesPerSecond) ? std::trunc(std::max(0.0, bytesPerSecond)) : 0.0;
    return SizeFormatter::formatSize(static_cast<qint64>(whole)) + QStringLiteral("/s");
}

QString StatusReadouts::interfaceName(const NetworkStat &stat) {
    return stat.interface ? *stat.interface : QStringLiteral("unknown");
}

} // namespace tolvex
