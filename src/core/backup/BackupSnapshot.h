#pragma once

#include "core/model/Json.h"
#include "core/backup/BackupStores.h"
#include "core/model/SynV2.h"

#include <memory>
#include <vector>

namespace tolvex {

class HostModel;
class CommandModel;
class CertificateModel;
class GroupModel;
class CommandGroupModel;
class NoteModel;
class NoteGroupModel;
class ForwardModel;

// The plaintext of one cloud backup: every record of the eight collections.
struct BackupSnapshot {
    std::vector<std::shared_ptr<HostModel>> hosts;
    std::vector<std::shared_ptr<CommandModel>> commands;
    std::vector<std::shared_ptr<CertificateModel>> certificates;
    std::vector<std::shared_ptr<GroupModel>> groups;
    std::vector<std::shared_ptr<CommandGroupModel>> commandGroups;
    std::vector<std::shared_ptr<NoteModel>> notes;
    std::vector<std::shared_ptr<NoteGroupModel>> noteGroups;
    std::vector<std::shared_ptr<ForwardModel>> forwards;
    // A backup may lack "forwards"; a restore then leaves the forwards alone.
    bool hasForwards = true;

    // From the stores: every command and every note, whatever the command
    // panel and the notes page show.
    static BackupSnapshot collect(const BackupStores &stores);
    // Reads every record before anything is written. Throws RecordFormatError
    // (or std::runtime_error) for a missing collection or a record that does
    // not read.
    static BackupSnapshot fromJson(const Json &json);

    // The eight keys in their order; compact with dump().
    Json toJson() const;
    BackupSummary summary(qsizetype uploadedLength) const;
};

} // namespace tolvex
