#pragma once

#include "core/logic/stores/RecordStore.h"
#include "core/logic/stores/note_group/NoteGroupsState.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace tolvex {

// The note-group store: box "note_groups", keyed by id.
class NoteGroupsServiceLogic : public Controller, public RecordStore<NoteGroupModel> {
public:
    static constexpr const char *kBoxName = "note_groups";

    NoteGroupsServiceLogic();

    NoteGroupsState *state = nullptr;

    void onInit() override;

    std::shared_ptr<NoteGroupModel> getGroupById(const QString &id) const { return getById(id); }
    QCoro::Task<> addGroup(std::shared_ptr<NoteGroupModel> group) { return add(std::move(group)); }
    QCoro::Task<> updateGroup(std::shared_ptr<NoteGroupModel> group) { return update(std::move(group)); }
    // The group's notes are not looked at.
    QCoro::Task<> deleteGroup(QString id) { return remove(std::move(id)); }
};

} // namespace tolvex
