#pragma once

#include "core/common/registry/Controller.h"
#include "core/common/util/DateTime.h"
#include "core/logic/pages/notes/NotesViewState.h"
#include "core/model/note/NoteModel.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace tolvex {

class NotesServiceLogic;
class NoteGroupsServiceLogic;

// The notes page's controller: opening and closing the editors, new notes,
// and the search and group filter over the note store.
class NotesLogic : public Controller {
    Q_OBJECT
public:
    // The clock of createNewNote and of the editors' saves.
    using Clock = std::function<DateTime()>;
    struct Dependencies {
        Clock clock = [] { return DateTime::now(); };
        // Opens the new-group dialog (the view's); empty: none.
        std::function<void(NotesLogic &logic, QObject *context)> addGroupDialog;
    };

    NotesLogic();
    explicit NotesLogic(Dependencies dependencies);

    NotesViewState state;
    NotesServiceLogic *notesServiceLogic = nullptr;
    NoteGroupsServiceLogic *noteGroupsServiceLogic = nullptr;

    void openEditor(std::shared_ptr<NoteModel> note);
    // Leaves currentNote as it is.
    void closeEditor();
    // Not stored: the editor's save stores it.
    std::shared_ptr<NoteModel> createNewNote(std::int64_t type) const;
    // Store write, then the search by the stored keyword, so the search result
    // is what the grid shows and the store's own reload does not replace it.
    QCoro::Task<> updateNote(std::shared_ptr<NoteModel> note);
    QCoro::Task<> deleteNote(QString id);
    QCoro::Task<> searchNotes(QString text);
    QCoro::Task<> filterNotesByGroup(QString groupId);
    void addGroupDialog(QObject *context);

    // The editor on screen hands out its note with unsaved text written in,
    // or null when it has nothing new. Returns a token for clearOpenEditor.
    using EditorSaver = std::function<std::shared_ptr<NoteModel>()>;
    int setOpenEditor(EditorSaver saver);
    void clearOpenEditor(int token);
    // Stores what the open editor has not saved yet; used when the page goes
    // away or the window closes with an editor open.
    QCoro::Task<> saveOpenEditor();

    DateTime now() const { return _dependencies.clock(); }

private:
    Dependencies _dependencies;
    EditorSaver _openEditor;
    int _openEditorToken = 0;
};

} // namespace tolvex
