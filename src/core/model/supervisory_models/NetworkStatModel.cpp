#include "core/model/supervisory_models/NetworkStatModel.h"

#include <QDebug>

#include <algorithm>

namespace tolvex {

namespace {
void keepLast10(std::vector<RateEntry> &h) {
    if (h.size() > 10) {
        h.erase(h.begin(), h.end() - 10);
    }
}
} // namespace

NetworkStat NetworkStat::fromJson(const MonitorJson &o) {
    try {
        if (!o.is_object()) {
            throw MonitorParseError("an interface is not an object");
        }
        NetworkStat n;
        n.interface = monitor_json::optText(o, "interface");
        n.rxBytes = monitor_json::optInt(o, "rxBytes");
        n.txBytes = monitor_json::optInt(o, "txBytes");
        return n;
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error parsing NetworkStat: " + QString::fromUtf8(e.what());
        return NetworkStat();
    }
}

RateEntry NetworkStat::calculateRateAndUpdateHistory(const NetworkStat &previous, std::chrono::microseconds elapsed) {
    if (!rxBytes || !txBytes || elapsed.count() <= 0) {
        return {};
    }
    // The fraction counts: samples 1.5 s apart are not 1 s apart.
    const double seconds = static_cast<double>(elapsed.count()) / 1e6;
    RateEntry e;
    e.rxRate = std::max(0.0, static_cast<double>(*rxBytes - previous.rxBytes.value_or(0)) / seconds);
    e.txRate = std::max(0.0, static_cast<double>(*txBytes - previous.txBytes.value_or(0)) / seconds);
    history.push_back(e);
    keepLast10(history);
    return e;
}

MonitorJson NetworkStat::toJson() const {
    MonitorJson h = MonitorJson::array();
    for (const auto &e : history) {
        h.push_back(MonitorJson{{"rxRate", e.rxRate}, {"txRate", e.txRate}});
    }
    MonitorJson j = MonitorJson::object();
    j["interface"] = interface.value_or(QStringLiteral("unknown")).toStdString();
    j["rxBytes"] = rxBytes.value_or(0);
    j["txBytes"] = txBytes.value_or(0);
    j["history"] = h;
    return j;
}

NetworkStatModel NetworkStatModel::fromJson(const MonitorJson &doc) {
    NetworkStatModel m;
    try {
        if (!doc.is_object() || monitor_json::isAbsent(doc, "networkStat")) {
            return m;
        }
        if (doc.contains("uptime") && doc.at("uptime").is_number()) {
            m.uptime = doc.at("uptime").get<double>();
        }
        const auto &list = doc.at("networkStat");
        if (!list.is_array()) {
            throw MonitorParseError("'networkStat' is not a list");
        }
        for (const auto &e : list) {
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
        std::vector<RateEntry> merged = prev.history;
        merged.insert(merged.end(), n.history.begin(), n.history.end());
        keepLast10(merged);
        n.history = std::move(merged);
    }
}

MonitorJson NetworkStatModel::toJson() const {
    MonitorJson list = MonitorJson::array();
    for (const auto &n : networkStat) {
        list.push_back(n.toJson());
    }
    MonitorJson j = MonitorJson::object();
    j["networkStat"] = list;
    return j;
}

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
