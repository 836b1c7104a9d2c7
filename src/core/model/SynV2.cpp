#include "core/model/SynV2.h"

#include "core/model/JsonFields.h"

#include <cmath>

namespace tolvex {

std::string BackupSummary::toText() const {
    nlohmann::ordered_json j;
    j["hosts"] = hosts;
    j["commands"] = commands;
    j["certificates"] = certificates;
    j["groups"] = groups;
    j["commandGroups"] = commandGroups;
    j["notes"] = notes;
    j["noteGroups"] = noteGroups;
    j["forwards"] = forwards;
    j["size"] = size;
    return j.dump();
}

std::optional<BackupSummary> BackupSummary::fromText(const QString &text) {
    const std::string raw = text.toStdString();
    const auto j = nlohmann::ordered_json::parse(raw, nullptr, false);
    if (!j.is_object()) {
        return std::nullopt;
    }
    auto count = [&j](const char *key, bool required, std::int64_t &into) {
        auto it = j.find(key);
        if (it == j.end() || it->is_null()) {
            return !required;
        }
        if (!it->is_number_integer()) {
            return false;
        }
        into = it->get<std::int64_t>();
        return true;
    };
    BackupSummary s;
    const bool ok = count("hosts", true, s.hosts) && count("commands", true, s.commands) &&
                    count("certificates", true, s.certificates) && count("groups", true, s.groups) &&
                    count("commandGroups", true, s.commandGroups) && count("notes", true, s.notes) &&
                    count("noteGroups", true, s.noteGroups) && count("forwards", false, s.forwards) &&
                    count("size", true, s.size);
    if (!ok) {
        return std::nullopt;
    }
    return s;
}

std::int64_t BackupSummary::sizeOf(qsizetype uploadedLength) {
    return std::int64_t(std::llround(double(uploadedLength) / 1024.0));
}

SynV2 SynV2::fromJson(const nlohmann::ordered_json &json) {
    const JsonFields f("SynV2", json);
    SynV2 s;
    s.id = f.text("id");
    s.userId = f.integer("userId");
    s.content = f.textOr("content", QString());
    s.createAt = f.date("createAt");
    s.numberContent = f.text("numberContent");
    return s;
}

nlohmann::ordered_json SynV2::toJson() const {
    nlohmann::ordered_json j;
    j["id"] = json::text(id);
    j["userId"] = userId;
    j["content"] = json::text(content);
    j["createAt"] = json::date(createAt);
    j["numberContent"] = json::text(numberContent);
    return j;
}

QString SynV2::toString() const {
    return QStringLiteral("SynV2{id: ") + id + QStringLiteral(", userId: ") + QString::number(userId) +
           QStringLiteral(", content: ") + content + QStringLiteral(", createAt: ") + createAt.toIso() +
           QStringLiteral(", numberContent: ") + numberContent + QStringLiteral("}");
}

} // namespace tolvex
