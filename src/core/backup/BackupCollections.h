#pragma once

#include "core/backup/BackupSnapshot.h"
#include "core/backup/BackupStores.h"
#include "core/logic/stores/RecordStore.h"
#include "core/logic/stores/certificate/CertificateServiceLogic.h"
#include "core/logic/stores/command/CommandServiceLogic.h"
#include "core/logic/stores/forward/ForwardServiceLogic.h"
#include "core/logic/stores/group/GroupServiceLogic.h"
#include "core/logic/stores/host/HostServiceLogic.h"
#include "core/logic/stores/note/NotesServiceLogic.h"
#include "core/logic/stores/note_group/NoteGroupsServiceLogic.h"

#include <QSet>

#include <tuple>

namespace tolvex {

// Which records of a store a backup holds, and which a restore updates
// rather than adds.
enum class BackupSource {
    shown,  // the store's list; a restore updates a record while its key is listed
    stored, // every stored record, whatever the list shows; a restore updates
            // the keys stored before that collection's writes began
};

// One collection of the backup: its key, where it sits in the snapshot and
// the summary, and the store it comes from and goes back to.
template <class Model, class Logic, QString Model::*Key = &Model::id>
struct BackupCollection {
    using Type = Model;
    using Store = RecordStore<Model, Key>;
    using Records = std::vector<std::shared_ptr<Model>>;

    const char *key;
    Records BackupSnapshot::*records;
    std::int64_t BackupSummary::*count;
    Logic *BackupStores::*logic;
    BackupSource source;
    // Set: a backup may lack the key, and a restore then leaves the store
    // alone; what it holds is always added (a forward has no version to raise).
    bool BackupSnapshot::*present = nullptr;

    Store *store(const BackupStores &stores) const { return stores.*logic; }
};

// The eight collections in the order a backup writes them and a restore
// reads them.
inline const auto &backupCollections() {
    using S = BackupSnapshot;
    using N = BackupSummary;
    using B = BackupStores;
    static const auto collections = std::make_tuple(
        BackupCollection<HostModel, HostServiceLogic>{"hosts", &S::hosts, &N::hosts, &B::hosts, BackupSource::shown},
        BackupCollection<CommandModel, CommandServiceLogic>{"commands", &S::commands, &N::commands, &B::commands,
                                                            BackupSource::stored},
        BackupCollection<CertificateModel, CertificateServiceLogic>{"certificates", &S::certificates,
                                                                    &N::certificates, &B::certificates,
                                                                    BackupSource::shown},
        BackupCollection<GroupModel, GroupServiceLogic>{"groups", &S::groups, &N::groups, &B::groups,
                                                        BackupSource::shown},
        BackupCollection<CommandGroupModel, CommandServiceLogic>{"commandGroups", &S::commandGroups,
                                                                 &N::commandGroups, &B::commands, BackupSource::shown},
        BackupCollection<NoteModel, NotesServiceLogic>{"notes", &S::notes, &N::notes, &B::notes, BackupSource::stored},
        BackupCollection<NoteGroupModel, NoteGroupsServiceLogic>{"noteGroups", &S::noteGroups, &N::noteGroups,
                                                                 &B::noteGroups, BackupSource::shown},
        BackupCollection<ForwardModel, ForwardServiceLogic, &ForwardModel::uuid>{
            "forwards", &S::forwards, &N::forwards, &B::forwards, BackupSource::shown, &S::hasForwards});
    return collections;
}

// Calls f with every collection, in order.
template <class F>
void forEachBackupCollection(F &&f) {
    std::apply([&](const auto &...collection) { (f(collection), ...); }, backupCollections());
}

// The records of one collection as the backup takes them.
template <class Collection>
typename Collection::Records backupRecords(const Collection &c, const BackupStores &stores) {
    const auto *store = c.store(stores);
    if (c.source == BackupSource::stored) {
        return store->stored();
    }
    return std::vector(store->list().begin(), store->list().end());
}

// Writes the records of one collection back in their order, as adds and
// updates decided as if each were written after the last: a shown key is
// known once listed, and the list shows every stored record after a write.
// The store takes them in one batch.
template <class Model, QString Model::*Key>
QCoro::Task<> restoreRecords(RecordStore<Model, Key> *store, std::vector<std::shared_ptr<Model>> records,
                             BackupSource source, bool addsOnly) {
    QSet<QString> known;
    const auto storedKeys = [&] {
        for (const auto &r : store->stored()) {
            known.insert((*r).*Key);
        }
    };
    if (source == BackupSource::stored) {
        storedKeys();
    } else {
        for (const auto &r : store->list()) {
            known.insert((*r).*Key);
        }
    }
    std::vector<std::pair<std::shared_ptr<Model>, bool>> writes;
    writes.reserve(records.size());
    for (const auto &record : records) {
        const QString key = (*record).*Key;
        writes.emplace_back(record, !addsOnly && known.contains(key));
        if (source == BackupSource::shown) {
            if (writes.size() == 1) {
                storedKeys();
            }
            known.insert(key);
        }
    }
    co_await store->upsertAll(std::move(writes));
}

} // namespace tolvex
