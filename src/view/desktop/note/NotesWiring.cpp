#include "view/desktop/note/NotesWiring.h"

#include "core/common/registry/Registry.h"
#include "core/logic/notes/NotesLogic.h"
#include "view/desktop/index/RoutePages.h"
#include "view/desktop/note/NoteDialogs.h"
#include "view/desktop/note/NotesPage.h"

namespace tolvex {

NotesLogic *notesLogic() {
    ScopeGuard runLong(Registry::kNoScope);
    // Find-or-register: building one registers the stores again, which reload their lists whole.
    return Registry::put<NotesLogic>();
}

void registerNotesPages() {
    RoutePages::setBuilder(RoutePages::kNote, [](QWidget *parent) { return new NotesPage(parent); });
    NotesLogic::addGroupDialogHook() = [](QObject *) {
        if (auto *logic = Registry::tryFind<NotesLogic>()) {
            NoteDialogs::addGroup(*logic);
        }
    };
}

} // namespace tolvex
