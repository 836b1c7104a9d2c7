#pragma once

#include "core/common/reactive/Observable.h"
#include "core/model/note/NoteModel.h"

#include <QString>

#include <memory>

namespace tolvex {

// The notes page's view state; one for the run, owned by NotesLogic.
class NotesViewState {
public:
    // The group filter's value; new notes are created in it.
    Rx<QString> groupId;
    // The search field's text.
    Rx<QString> keyword;
    // The note open in an editor; kept when the editor closes.
    Rx<std::shared_ptr<NoteModel>> currentNote;
    // An editor is shown.
    Rx<bool> isEditing{false};
};

} // namespace tolvex
