#include "core/logic/pages/notes/NotesLogic.h"

#include "core/common/registry/Registry.h"
#include "core/logic/stores/note/NotesServiceLogic.h"
#include "core/logic/stores/note_group/NoteGroupsServiceLogic.h"

#include <QUuid>

namespace tolvex {

NotesLogic::NotesLogic() : NotesLogic(Dependencies{}) {}

NotesLogic::NotesLogic(Dependencies dependencies)
    : notesServiceLogic(Registry::put<NotesServiceLogic>()),
      noteGroupsServiceLogic(Registry::put<NoteGroupsServiceLogic>()), _dependencies(std::move(dependencies)) {}

void NotesLogic::openEditor(std::shared_ptr<NoteModel> note) {
    state.currentNote.set(std::move(note));
    state.isEditing.set(true);
}

void NotesLogic::closeEditor() { state.isEditing.set(false); }

std::shared_ptr<NoteModel> NotesLogic::createNewNote(std::int64_t type) const {
    auto note = std::make_shared<NoteModel>();
    note->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    note->title = QStringLiteral("新建笔记");
    note->createdAt = now();
    note->updatedAt = note->createdAt;
    note->groupId = state.groupId();
    note->type = type;
    return note;
}

QCoro::Task<> NotesLogic::updateNote(std::shared_ptr<NoteModel> note) {
    auto *store = notesServiceLogic;
    co_await store->updateNote(std::move(note));
    co_await searchNotes(state.keyword());
}

QCoro::Task<> NotesLogic::deleteNote(QString id) {
    auto *store = notesServiceLogic;
    co_await store->deleteNote(std::move(id));
    co_await searchNotes(state.keyword());
}

QCoro::Task<> NotesLogic::searchNotes(QString text) {
    state.keyword.set(text);
    co_await notesServiceLogic->fetchNotesByKeyword(std::move(text));
}

QCoro::Task<> NotesLogic::filterNotesByGroup(QString groupId) {
    state.groupId.set(groupId);
    co_await notesServiceLogic->fetchNotesByGroupId(std::move(groupId));
}

void NotesLogic::addGroupDialog(QObject *context) {
    if (_dependencies.addGroupDialog) {
        _dependencies.addGroupDialog(*this, context);
    }
}

int NotesLogic::setOpenEditor(EditorSaver saver) {
    _openEditor = std::move(saver);
    return ++_openEditorToken;
}

void NotesLogic::clearOpenEditor(int token) {
    if (token == _openEditorToken) {
        _openEditor = nullptr;
    }
}

QCoro::Task<> NotesLogic::saveOpenEditor() {
    std::shared_ptr<NoteModel> note = _openEditor ? _openEditor() : nullptr;
    if (note) {
        co_await updateNote(std::move(note));
    }
}

} // namespace tolvex
