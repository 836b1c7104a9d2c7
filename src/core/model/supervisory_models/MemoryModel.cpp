/*
 * Reads a memory report and derives a used percentage, readable sizes and a short usage history
 * from it. A missing value stays absent in the model: toString shows it as "null", while toJson
 * writes 0, so the difference is lost there. fromJson leaves the history empty; addUsage fills it.
 */
#include "core/model/supervisory_models/MemoryModel.h"

#include <QDebug>

namespace tolvex {

namespace {
// A real such as 1024.0 or a text counts as absent too, without affecting the other values.
std::optional<qint64> intOrAbsent(const Json &o, const char *key) {
    if (o.contains(key) && o.at(key).is_number_integer()) {
        return o.at(key).get<qint64>();
    }
    return std::nullopt;
}

QString orNullText(const std::optional<qint64> &v) { return v ? QString::number(*v) : QStringLiteral("null"); }
} // namespace

MemoryModel MemoryModel::fromJson(const Json &doc) {
    try {
        if (!doc.is_object() || !doc.contains("memory")) {
            // Caught by the handler below, which logs the reason and returns an empty model.
            throw MonitorParseError("Missing 'memory' key in JSON");
        }
        const auto &m = doc.at("memory");
        if (!m.is_object()) {
            throw MonitorParseError("'memory' is not an object");
        }
        return MemoryModel(intOrAbsent(m, "total"), intOrAbsent(m, "free"), intOrAbsent(m, "used"),
                           intOrAbsent(m, "buffcache"), intOrAbsent(m, "swapTotal"), intOrAbsent(m, "swapUsed"),
                           intOrAbsent(m, "swapFree"));
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error parsing MemoryModel: " + QString::fromUtf8(e.what());
        return MemoryModel();
    }
}

void MemoryModel::addUsage(qint64 percent) {
    usageHistory.push_back(percent);
    // One value comes in per call, so removing one is enough to hold the limit: the eleventh
    // pushes out the oldest.
    if (usageHistory.size() > 10) {
        usageHistory.erase(usageHistory.begin());
    }
}

qint64 MemoryModel::usedPercent() const {
    if (!total || *total == 0 || !used) {
        return 0;
    }
    // The division must not be done in integers, which would give 0 whenever used is below total.
    // With used 5000 and total 16000 it gives 31.25, and the cast leaves 31.
    return static_cast<qint64>(static_cast<long double>(*used) / static_cast<long double>(*total) * 100);
}

QString MemoryModel::formatSize(std::optional<qint64> kib) {
    // An absent value reads as "0 KB". The input is already in KiB, so 1536 gives "1.50 MB" and
    // 1048576 gives "1.00 GB".
    const qint64 v = kib.value_or(0);
    if (v < 1024) {
        return QString::number(v) + QStringLiteral(" KB");
    }
    if (v < 1048576) {
        return QString::number(static_cast<double>(v) / 1024, 'f', 2) + QStringLiteral(" MB");
    }
    return QString::number(static_cast<double>(v) / 1048576, 'f', 2) + QStringLiteral(" GB");
}

Json MemoryModel::toJson() const {
    Json j = Json::object();
    j["total"] = total.value_or(0);
    j["free"] = free.value_or(0);
    j["used"] = used.value_or(0);
    j["buffcache"] = buffCache.value_or(0);
    j["swapTotal"] = swapTotal.value_or(0);
    j["swapUsed"] = swapUsed.value_or(0);
    j["swapFree"] = swapFree.value_or(0);
    return j;
}

QString MemoryModel::toString() const {
    return QStringLiteral("MemoryModel(total: ") + orNullText(total) + QStringLiteral(", free: ") + orNullText(free) +
           QStringLiteral(", used: ") + orNullText(used) + QStringLiteral(", buffCache: ") + orNullText(buffCache) +
           QStringLiteral(", swapTotal: ") + orNullText(swapTotal) + QStringLiteral(", swapUsed: ") +
           orNullText(swapUsed) + QStringLiteral(", swapFree: ") + orNullText(swapFree) + QStringLiteral(")");
}

} // namespace tolvex
