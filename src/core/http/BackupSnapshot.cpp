#include "core/http/BackupSnapshot.h"

#include "core/http/HttpService.h"
#include "core/logic/certificate/CertificateServiceLogic.h"
#include "core/logic/command/CommandServiceLogic.h"
#include "core/logic/forward/ForwardServiceLogic.h"
#include "core/logic/group/GroupServiceLogic.h"
#include "core/logic/host/HostServiceLogic.h"
#include "core/logic/note/NotesServiceLogic.h"
#include "core/logic/note_group/NoteGroupsServiceLogic.h"
#include "core/model/RecordFormatError.h"

namespace tolvex {

namespace backup_snapshot_detail {

template <class List>
auto copyOf(const List &list) {
    return std::vector(list.begin(), list.end());
}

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

BackupSnapshot BackupSnapshot::collect(const HttpService &service) {
    BackupSnapshot s;
    s.hosts = copyOf(service.hostServiceLogic->state->hosts);
    s.commands = service.commandServiceLogic->allCommands();
    s.certificates = copyOf(service.certificateServiceLogic->state->certificates);
    s.groups = copyOf(service.groupServiceLogic->state->groups);
    s.commandGroups = copyOf(service.commandServiceLogic->state->commandGroups);
    s.notes = service.notesServiceLogic->allNotes();
    s.noteGroups = copyOf(service.noteGroupsServiceLogic->state->noteGroups);
    s.forwards = copyOf(service.forwardServiceLogic->state->forwards);
    return s;
}

BackupSnapshot BackupSnapshot::fromJson(const Json &json) {
    if (!json.is_object()) {
        throw RecordFormatError(QStringLiteral("backup: a JSON object is expected."));
    }
    BackupSnapshot s;
    s.hosts = readAll<HostModel>(json, "hosts");
    s.commands = readAll<CommandModel>(json, "commands");
    s.certificates = readAll<CertificateModel>(json, "certificates");
    s.groups = readAll<GroupModel>(json, "groups");
    s.commandGroups = readAll<CommandGroupModel>(json, "commandGroups");
    s.notes = readAll<NoteModel>(json, "notes");
    s.noteGroups = readAll<NoteGroupModel>(json, "noteGroups");
    s.hasForwards = json.contains("forwards");
    if (s.hasForwards) {
        s.forwards = readAll<ForwardModel>(json, "forwards");
    }
    return s;
}

Json BackupSnapshot::toJson() const {
    Json j = Json::object();
    j["hosts"] = arrayOf(hosts);
    j["commands"] = arrayOf(commands);
    j["certificates"] = arrayOf(certificates);
    j["groups"] = arrayOf(groups);
    j["commandGroups"] = arrayOf(commandGroups);
    j["notes"] = arrayOf(notes);
    j["noteGroups"] = arrayOf(noteGroups);
    j["forwards"] = arrayOf(forwards);
    return j;
}

BackupSummary BackupSnapshot::summary(qsizetype uploadedLength) const {
    BackupSummary s;
    s.hosts = std::int64_t(hosts.size());
    s.commands = std::int64_t(commands.size());
    s.certificates = std::int64_t(certificates.size());
    s.groups = std::int64_t(groups.size());
    s.commandGroups = std::int64_t(commandGroups.size());
    s.notes = std::int64_t(notes.size());
    s.noteGroups = std::int64_t(noteGroups.size());
    s.forwards = std::int64_t(forwards.size());
    s.size = BackupSummary::sizeOf(uploadedLength);
    return s;
}

} // namespace tolvex
