#pragma once

#include "core/model/supervisory_models/CpuModels.h"
#include "core/model/supervisory_models/FileSystemData.h"
#include "core/model/supervisory_models/MemoryModel.h"
#include "core/model/supervisory_models/NetworkStatModel.h"

#include <QString>

#include <optional>

namespace tolvex {

// The status bar's figures, taken from a session's monitor records; apart
// from the widgets so each edge of the data can be checked alone.
struct StatusReadouts {
    // "CPU: 7.0%"; "CPU: -" before the first sample.
    static QString cpuText(const std::optional<CpuGroup> &cpu);
    // "内存: 42% " (the percent cut, not rounded; 0 without a total).
    static QString memoryText(const MemoryModel &memory);
    // "文件管理: " and the df percent of "/" as reported; "-" without "/".
    static QString rootText(const FileSystemData &disks);
    // The interface whose rates are shown: the selected name, else the first
    // of the report; null for an empty report.
    static const NetworkStat *shownInterface(const NetworkStatModel &report, const QString &selected);
    // Its latest rates; 0 for both without an interface or history.
    static RateEntry shownRates(const NetworkStatModel &report, const QString &selected);
    // "1.50 KB/s": the rate's whole bytes, formatted.
    static QString rateText(double bytesPerSecond);
    // The picker's label of an interface.
    static QString interfaceName(const NetworkStat &stat);
};

} // namespace tolvex
