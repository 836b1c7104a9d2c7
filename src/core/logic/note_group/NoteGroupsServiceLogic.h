#pragma once

#include "core/logic/note_group/NoteGroupsState.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace tolvex {

class Box;

// The note-group store: box "note_groups", keyed by id.
class NoteGroupsServiceLogic : public Controller {
public:
    static constexpr const char *kBoxName = "note_groups";

    NoteGroupsServiceLogic();

    NoteGroupsState *state = nullptr;

    void onInit() override;

    std::shared_ptr<NoteGroupModel> getGroupById(const QString &id) const;
    QCoro::Task<> addGroup(std::shared_ptr<NoteGroupModel> group);
    QCoro::Task<> updateGroup(std::shared_ptr<NoteGroupModel> group);
    // The group's notes are not looked at.
    QCoro::Task<> deleteGroup(QString id);

    QCoro::Task<> load();

private:
    QCoro::Task<Box *> _openBox();
    void _reload();

    Box *_box = nullptr;
};

} // namespace tolvex
