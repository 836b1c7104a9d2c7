/*
 * Reads a CPU sample from JSON and fails as a whole on the first bad value. CpuGroup::fromJson
 * checks the outer shape, then hands the average and each core to CpuCore::fromJson, where
 * readReport turns field errors into MonitorParseError.
 */
#include "core/model/supervisory_models/CpuModels.h"
#include "core/model/JsonFields.h"

namespace tolvex {

CpuCore CpuCore::fromJson(const QString &key, const Json &o) {
    return readReport([&] {
        const JsonFields f("a CPU entry", o);
        return CpuCore{key, f.number("user"), f.number("system"), f.number("idle"), f.number("usage")};
    });
}

CpuGroup CpuGroup::fromJson(const Json &doc) {
    if (!doc.is_object()) {
        throw MonitorParseError("a CPU sample is not an object");
    }
    if (!doc.contains("timestamp") || !doc.at("timestamp").is_number_integer()) {
        throw MonitorParseError("'timestamp' is missing or not an integer");
    }
    if (!doc.contains("avg") || !doc.at("avg").is_object()) {
        throw MonitorParseError("'avg' is missing or not an object");
    }
    CpuGroup g;
    g.avg = CpuCore::fromJson(QStringLiteral("avg"), doc.at("avg"));
    for (const auto &[k, v] : doc.items()) {
        // A key such as "cpu0" passes; one whose value is not an object is skipped without an
        // error.
        if (k.rfind("cpu", 0) == 0 && k != "avg" && v.is_object()) {
            g.cores.push_back(CpuCore::fromJson(QString::fromStdString(k), v));
        }
    }
    return g;
}

} // namespace tolvex
