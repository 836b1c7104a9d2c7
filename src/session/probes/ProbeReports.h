#pragma once

#include "core/model/supervisory_models/CpuModels.h"
#include "core/model/supervisory_models/MemoryModel.h"
#include "core/model/supervisory_models/MonitorParseError.h"
#include "core/model/supervisory_models/NetworkStatModel.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace tolvex {

using CpuHistory = std::map<QString, std::vector<CpuUsagePoint>>;

// What the session makes of a probe's output, apart from the records' own
// parsing: no network, no session, so each rule can be tested alone.
class ProbeReports {
public:
    // The output as text; malformed UTF-8 becomes U+FFFD, the rest is kept.
    static QString text(const QByteArray &output);
    // The output as one JSON document, trimmed and with malformed UTF-8
    // replaced first (the JSON reader refuses it). Throws when it is no JSON.
    static Json document(const QByteArray &output);

    // Whole seconds of uptime as the status shows them. Throws on a non-number.
    static qint64 uptimeSeconds(const QByteArray &output);
    static QString uptimeText(qint64 seconds);

    // The history with one point per core and for "avg" at `now` (seconds
    // since the epoch), each list cut to its last 60; keys the sample lacks stay.
    static CpuHistory cpuHistoryWith(const CpuHistory &current, const CpuGroup &sample, qint64 now);

    // The new report with the previous report's memory percents and its own;
    // none for a report without a total (a blank or failed read), which is not
    // stored: the previous one stays.
    static std::optional<MemoryModel> memoryWithHistory(const MemoryModel &previous, MemoryModel fresh);

    // The new report with rates against the previous one over the real time
    // between the two readings (the remote's uptime in both), or over 2 s when
    // either lacks it or it went back (a reboot). No rates when the previous
    // report has no interface.
    static NetworkStatModel networkWithRates(const NetworkStatModel &previous, NetworkStatModel fresh);

    static constexpr int kCpuPointsKept = 60;
};

} // namespace tolvex
