#include "core/backup/BackupSnapshot.h"

#include "core/backup/BackupCollections.h"
#include "core/model/RecordFormatError.h"

namespace tolvex {

namespace backup_snapshot_detail {

template <class Records>
Json arrayOf(const Records &records) {
    Json out = Json::array();
    for (const auto &r : records) {
        out.push_back(r->toJson());
    }
    return out;
}

// Every element must read; the first that does not names its place.
template <class Model>
std::vector<std::shared_ptr<Model>> readAll(const Json &json, const char *key) {
    auto it = json.find(key);
    if (it == json.end() || !it->is_array()) {
        throw RecordFormatError(QStringLiteral("backup: \"%1\" must be a list.").arg(QLatin1String(key)));
    }
    std::vector<std::shared_ptr<Model>> out;
    out.reserve(it->size());
    for (std::size_t i = 0; i < it->size(); ++i) {
        try {
            out.push_back(Model::fromJson((*it)[i]));
        } catch (const std::exception &e) {
            throw RecordFormatError(QStringLiteral("backup: \"%1\" item %2: %3")
                                        .arg(QLatin1String(key))
                                        .arg(i)
                                        .arg(QString::fromUtf8(e.what())));
        }
    }
    return out;
}

} // namespace backup_snapshot_detail

using namespace backup_snapshot_detail;

BackupSnapshot BackupSnapshot::collect(const BackupStores &stores) {
    BackupSnapshot s;
    forEachBackupCollection([&](const auto &c) { s.*c.records = backupRecords(c, stores); });
    return s;
}

BackupSnapshot BackupSnapshot::fromJson(const Json &json) {
    if (!json.is_object()) {
        throw RecordFormatError(QStringLiteral("backup: a JSON object is expected."));
    }
    BackupSnapshot s;
    forEachBackupCollection([&](const auto &c) {
        using Model = typename std::decay_t<decltype(c)>::Type;
        if (c.present) {
            s.*c.present = json.contains(c.key);
            if (!(s.*c.present)) {
                return;
            }
        }
        s.*c.records = readAll<Model>(json, c.key);
    });
    return s;
}

Json BackupSnapshot::toJson() const {
    Json j = Json::object();
    forEachBackupCollection([&](const auto &c) { j[c.key] = arrayOf(this->*c.records); });
    return j;
}

BackupSummary BackupSnapshot::summary(qsizetype uploadedLength) const {
    BackupSummary s;
    forEachBackupCollection([&](const auto &c) { s.*c.count = std::int64_t((this->*c.records).size()); });
    s.size = BackupSummary::sizeOf(uploadedLength);
    return s;
}

} // namespace tolvex
