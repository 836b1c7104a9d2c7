#pragma once

#include "core/logic/stores/RecordStore.h"
#include "core/logic/stores/note/NotesState.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

namespace tolvex {

// The note store: box "notes", keyed by id. Building one reloads the shared
// list whole (also a copy the registry drops), and its registration loads again.
class NotesServiceLogic : public Controller, public RecordStore<NoteModel> {
public:
    static constexpr const char *kBoxName = "notes";

    NotesServiceLogic();

    NotesState *state = nullptr;

    void onInit() override;

    // From the notes shown (immediate).
    std::shared_ptr<NoteModel> getNoteById(const QString &id) const { return getById(id); }
    // Every stored note in box order, whatever is shown (immediate; for the backup).
    std::vector<std::shared_ptr<NoteModel>> allNotes() const;
    // The three below end with the full load (load): every note, newest first
    // by update time.
    QCoro::Task<> addNote(std::shared_ptr<NoteModel> note) { return add(std::move(note)); }
    // Raises the version over the stored record's, also when it is not shown.
    QCoro::Task<> updateNote(std::shared_ptr<NoteModel> note) { return update(std::move(note)); }
    QCoro::Task<> deleteNote(QString id) { return remove(std::move(id)); }
    // Notes whose title or plain text holds the keyword (case-sensitive), in
    // box order; an empty keyword runs the full load.
    QCoro::Task<> fetchNotesByKeyword(QString keyword);
    // Notes of the group in box order; "" or "all" runs the full load. An
    // empty box leaves the list as it is.
    QCoro::Task<> fetchNotesByGroupId(QString groupId);

private:
    static QCoro::Task<> _fullLoad(QPointer<NotesState> state);
    static void _showNewestFirst(NotesState &state, Records notes);
};

} // namespace tolvex
