/*
 * Turns a disk report into a list of file systems and writes that list back as JSON or text.
 * FileSystemData::fromJson passes each object of the "fsSize" array to FileSystemInfo::fromJson,
 * which blanks an entry it cannot read, so the other entries survive. An element that is not an
 * object empties the whole list instead.
 */
#include "core/model/supervisory_models/FileSystemData.h"
#include "core/model/JsonFields.h"

#include <QStringList>

namespace tolvex {

namespace {
QString textOrEmpty(const JsonFields &f, const char *key) { return f.optText(key).value_or(QString()); }

// The text form of whatever is there, read as a decimal integer.
qint64 sizeOf(const Json &o, const char *key) {
    if (!o.contains(key)) {
        return 0;
    }
    const auto &v = o.at(key);
    // dump() gives a JSON number's digits, so 2048 and "2048" both read as 2048. The texts of
    // 20.5, "12K" or null, and numbers beyond 64 bits, are refused by toLongLong and count 0.
    const QString text =
        v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 10);
    return ok ? n : 0;
}
} // namespace

FileSystemInfo FileSystemInfo::fromJson(const Json &o) {
    try {
        const JsonFields fields("a file system", o);
        FileSystemInfo f;
        f.fs = textOrEmpty(fields, "fs");
        f.type = textOrEmpty(fields, "type");
        f.percent = textOrEmpty(fields, "percent");
        f.mount = textOrEmpty(fields, "mount");
        f.size = sizeOf(o, "size");
        f.available = sizeOf(o, "available");
        return f;
    } catch (const std::exception &) {
        // A fresh object, so that no fields read before the failure remain.
        return FileSystemInfo();
    }
}

// Sizes are written as numbers, which sizeOf reads back just as it does texts.
Json FileSystemInfo::toJson() const {
    Json j = Json::object();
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

FileSystemData FileSystemData::fromJson(const Json &doc) {
    FileSystemData d;
    if (!doc.is_object() || !JsonFields("a file-system report", doc).has("fsSize")) {
        return d;
    }
    const auto &list = doc.at("fsSize");
    if (!list.is_array()) {
        return d;
    }
    for (const auto &e : list) {
        if (!e.is_object()) {
            // Not d, which may already hold the entries before this one.
            return FileSystemData();
        }
        d.fsSize.push_back(FileSystemInfo::fromJson(e));
    }
    return d;
}

// Gives a copy of the first match. An entry blanked while reading has an empty mount and cannot
// match.
std::optional<FileSystemInfo> FileSystemData::getRoot() const {
    for (const auto &f : fsSize) {
        if (f.mount == QLatin1String("/")) {
            return f;
        }
    }
    return std::nullopt;
}

Json FileSystemData::toJson() const {
    Json list = Json::array();
    for (const auto &f : fsSize) {
        list.push_back(f.toJson());
    }
    Json j = Json::object();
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
