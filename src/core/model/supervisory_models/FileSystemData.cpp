#include "core/model/supervisory_models/FileSystemData.h"

#include <QStringList>

namespace tolvex {

namespace {
QString textOrEmpty(const MonitorJson &o, const char *key) { return monitor_json::optText(o, key).value_or(QString()); }

// The text form of whatever is there, read as a decimal integer.
qint64 sizeOf(const MonitorJson &o, const char *key) {
    if (!o.contains(key)) {
        return 0;
    }
    const auto &v = o.at(key);
    const QString text =
        v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 10);
    return ok ? n : 0;
}
} // namespace

FileSystemInfo FileSystemInfo::fromJson(const MonitorJson &o) {
    try {
        FileSystemInfo f;
        f.fs = textOrEmpty(o, "fs");
        f.type = textOrEmpty(o, "type");
        f.percent = textOrEmpty(o, "percent");
        f.mount = textOrEmpty(o, "mount");
        f.size = sizeOf(o, "size");
        f.available = sizeOf(o, "available");
        return f;
    } catch (const std::exception &) {
        return FileSystemInfo();
    }
}

MonitorJson FileSystemInfo::toJson() const {
    MonitorJson j = MonitorJson::object();
    j["fs"] = fs.toStdString();
    j["type"] = type.toStdString();
    j["size"] = size;
    j["available"] = available;
    j["percent"] = percent.toStdString();
    j["mount"] = mount.toStdString();
    return j;
}

QString FileSystemInfo::toString() const {
    return QStringLiteral("FileSystemInfo(fs: %1, type: %2, size: %3, available: %4, percent: %5, mount: %6)")
        .arg(fs, type, QString::number(size), QString::number(available), percent, mount);
}

FileSystemData FileSystemData::fromJson(const MonitorJson &doc) {
    FileSystemData d;
    if (!doc.is_object() || monitor_json::isAbsent(doc, "fsSize")) {
        return d;
    }
    const auto &list = doc.at("fsSize");
    if (!list.is_array()) {
        return d;
    }
    for (const auto &e : list) {
        if (!e.is_object()) {
            return FileSystemData();
        }
        d.fsSize.push_back(FileSystemInfo::fromJson(e));
    }
    return d;
}

std::optional<FileSystemInfo> FileSystemData::getRoot() const {
    for (const auto &f : fsSize) {
        if (f.mount == QLatin1String("/")) {
            return f;
        }
    }
    return std::nullopt;
}

MonitorJson FileSystemData::toJson() const {
    MonitorJson list = MonitorJson::array();
    for (const auto &f : fsSize) {
        list.push_back(f.toJson());
    }
    MonitorJson j = MonitorJson::object();
    j["fsSize"] = list;
    return j;
}

QString FileSystemData::toString() const {
    QStringList parts;
    for (const auto &f : fsSize) {
        parts << f.toString();
    }
    return QStringLiteral("FileSystemData{fsSize: [") + parts.join(QStringLiteral(", ")) + QStringLiteral("]}");
}

} // namespace tolvex
