/*
 * Converts a host to and from JSON through its RecordTable, and builds a readable text from some
 * of its fields. For that text, show and showMap call each other to follow objects nested in
 * extraParams.
 */
#include "core/model/HostModel.h"

#include "core/model/RecordJson.h"

namespace tolvex {

nlohmann::ordered_json HostModel::toJson() const { return record::toJson(*this); }

std::shared_ptr<HostModel> HostModel::fromJson(const nlohmann::ordered_json &json) {
    return std::make_shared<HostModel>(record::fromJson<HostModel>(json));
}

namespace {
// Declared ahead because showMap needs it before its definition.
QString show(const nlohmann::ordered_json &v);

QString showMap(const nlohmann::ordered_json &o) {
    QStringList parts;
    for (const auto &[k, v] : o.items()) {
        parts << QString::fromStdString(k) + QStringLiteral(": ") + show(v);
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString show(const nlohmann::ordered_json &v) {
    if (v.is_null()) {
        return QStringLiteral("null");
    }
    if (v.is_string()) {
        return QString::fromStdString(v.get<std::string>());
    }
    if (v.is_object()) {
        return showMap(v);
    }
    // Numbers, booleans and arrays keep JSON notation, so a text inside an array has quotes while
    // a text on its own has none.
    return QString::fromStdString(v.dump());
}

QString show(const std::optional<std::int64_t> &v) { return v ? QString::number(*v) : QStringLiteral("null"); }
} // namespace

// One arg call takes all eight values and fills the places in a single pass, so a "%1" inside a
// name is not replaced in turn.
QString HostModel::toString() const {
    return QStringLiteral("HostModel{id: %1, type: %2, ip: %3, port: %4, user: %5, name: %6, connectStatus: %7, "
                          "extraParams: %8}")
        .arg(id, show(hostType), ipAddress, QString::number(port), username, name, QString::number(connectStatus),
             extraParams ? showMap(*extraParams) : QStringLiteral("null"));
}

} // namespace tolvex
