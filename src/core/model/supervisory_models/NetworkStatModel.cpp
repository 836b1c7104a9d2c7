/*
 * Parses a network report and turns its byte counters into transfer rates by comparing it with the
 * report before. NetworkStatModel::fromJson yields interfaces with empty histories; updateRates
 * then pairs each with its namesake in the previous report, has calculateRateAndUpdateHistory work
 * out the rate, and puts the older history in front. updateRates should run once per new report,
 * since a second run appends further entries.
 */
#include "core/model/supervisory_models/NetworkStatModel.h"
#include "core/model/JsonFields.h"

#include <QDebug>

#include <algorithm>

namespace tolvex {

namespace {
// Cuts at the front, where the oldest entries are. The size check keeps end() - 10 inside the
// vector.
void keepLast10(std::vector<RateEntry> &h) {
    if (h.size() > 10) {
        h.erase(h.begin(), h.end() - 10);
    }
}
} // namespace

NetworkStat NetworkStat::fromJson(const Json &o) {
    try {
        const JsonFields f("an interface", o);
        NetworkStat n;
        n.interface = f.optText("interface");
        n.rxBytes = f.optInteger("rxBytes");
        n.txBytes = f.optInteger("txBytes");
        return n;
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error parsing NetworkStat: " + QString::fromUtf8(e.what());
        return NetworkStat();
    }
}

RateEntry NetworkStat::calculateRateAndUpdateHistory(const NetworkStat &previous, std::chrono::microseconds elapsed) {
    // Returns zero rates without storing them, so the history gets no entry that was not measured.
    // The check on elapsed also rules out a division by zero below.
    if (!rxBytes || !txBytes || elapsed.count() <= 0) {
        return {};
    }
    // The fraction counts: samples 1.5 s apart are not 1 s apart.
    const double seconds = static_cast<double>(elapsed.count()) / 1e6;
    RateEntry e;
    // Example: 3000 more bytes in 1,500,000 µs give 2000 bytes per second. A counter that starts
    // again from a low value would give a negative rate, which max turns into 0.
    e.rxRate = std::max(0.0, static_cast<double>(*rxBytes - previous.rxBytes.value_or(0)) / seconds);
    e.txRate = std::max(0.0, static_cast<double>(*txBytes - previous.txBytes.value_or(0)) / seconds);
    history.push_back(e);
    keepLast10(history);
    return e;
}

Json NetworkStat::toJson() const {
    Json h = Json::array();
    for (const auto &e : history) {
        h.push_back(Json{{"rxRate", e.rxRate}, {"txRate", e.txRate}});
    }
    Json j = Json::object();
    j["interface"] = interface.value_or(QStringLiteral("unknown")).toStdString();
    j["rxBytes"] = rxBytes.value_or(0);
    j["txBytes"] = txBytes.value_or(0);
    j["history"] = h;
    return j;
}

NetworkStatModel NetworkStatModel::fromJson(const Json &doc) {
    NetworkStatModel m;
    try {
        if (!doc.is_object() || !JsonFields("a network report", doc).has("networkStat")) {
            return m;
        }
        // Optional: without a numeric "uptime" the member stays absent and the interfaces are
        // still read.
        if (doc.contains("uptime") && doc.at("uptime").is_number()) {
            m.uptime = doc.at("uptime").get<double>();
        }
        const auto &list = doc.at("networkStat");
        if (!list.is_array()) {
            throw MonitorParseError("'networkStat' is not a list");
        }
        for (const auto &e : list) {
            // Stricter than a bad value inside an interface, which NetworkStat::fromJson absorbs:
            // a non-object discards the whole report, uptime included.
            if (!e.is_object()) {
                throw MonitorParseError("an interface is not an object");
            }
            m.networkStat.push_back(NetworkStat::fromJson(e));
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error parsing NetworkStatModel: " + QString::fromUtf8(e.what());
        return NetworkStatModel();
    }
    return m;
}

void NetworkStatModel::updateRates(const NetworkStatModel &previous, std::chrono::microseconds elapsed) {
    for (auto &n : networkStat) {
        NetworkStat prev;
        for (const auto &p : previous.networkStat) {
            if (p.interface == n.interface) {
                prev = p;
                break;
            }
        }
        n.calculateRateAndUpdateHistory(prev, elapsed);
        // Older entries first, then the new one. When no rate could be worked out, n.history is
        // empty and the previous history passes on unchanged; with ten old entries and one new,
        // the oldest falls out.
        std::vector<RateEntry> merged = prev.history;
        merged.insert(merged.end(), n.history.begin(), n.history.end());
        keepLast10(merged);
        n.history = std::move(merged);
    }
}

Json NetworkStatModel::toJson() const {
    Json list = Json::array();
    for (const auto &n : networkStat) {
        list.push_back(n.toJson());
    }
    Json j = Json::object();
    j["networkStat"] = list;
    return j;
}

// Takes bytes, unlike MemoryModel::formatSize, which takes KiB: 1536 gives "1.50 KB" here. A
// negative count takes the first branch and is printed as it is.
QString SizeFormatter::formatSize(qint64 bytes) {
    if (bytes < 1024) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    if (bytes < 1048576) {
        return QString::number(static_cast<double>(bytes) / 1024, 'f', 2) + QStringLiteral(" KB");
    }
    if (bytes < 1073741824) {
        return QString::number(static_cast<double>(bytes) / 1048576, 'f', 2) + QStringLiteral(" MB");
    }
    return QString::number(static_cast<double>(bytes) / 1073741824, 'f', 2) + QStringLiteral(" GB");
}

} // namespace tolvex
