#pragma once

#include "core/model/supervisory_models/MonitorParseError.h"

#include <QString>

#include <vector>

namespace tolvex {

// The percentages of one CPU, or of the average over all ("avg").
struct CpuCore {
    QString key;
    double user = 0;
    double system = 0;
    double idle = 0;
    double usage = 0;

    // Fails when a percentage is missing or not a number.
    static CpuCore fromJson(const QString &key, const Json &object);
};

// One CPU sample: the average and the cores in document order.
struct CpuGroup {
    CpuCore avg;
    std::vector<CpuCore> cores;

    // Fails on a malformed sample (no integer "timestamp", no "avg" object, a bad core).
    static CpuGroup fromJson(const Json &document);
};

// One point of a CPU usage history.
struct CpuUsagePoint {
    qint64 time = 0; // whole seconds since the epoch, when stored here
    double usage = 0;
    bool operator==(const CpuUsagePoint &) const = default;
};

// Kept for the monitor under the key "cpu"; the session never changes it.
struct CpuReport {
    std::vector<CpuGroup> cpu;
};

} // namespace tolvex
