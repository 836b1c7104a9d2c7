#include "view/desktop/note/NotesWiring.h"

#include "core/common/registry/Registry.h"
#include "core/logic/pages/notes/NotesLogic.h"
#include "view/desktop/index/RoutePages.h"
#include "view/desktop/note/NoteDialogs.h"
#include "view/desktop/note/NotesPage.h"

namespace tolvex {

NotesLogic::Dependencies notesDependencies() {
    NotesLogic::Dependencies d;
    d.addGroupDialog = [](NotesLogic &logic, QObject *) { NoteDialogs::addGroup(logic); };
    return d;
}

NotesLogic *notesLogic() {
    ScopeGuard runLong(Registry::kNoScope);
    // Find-or-register: building one registers the stores again, which reload their lists whole.
    return Registry::put<NotesLogic>(notesDependencies());
}

void registerNotesPages(RoutePages &pages) {
    pages.plug(RoutePages::kNote, [](QWidget *parent) { return new NotesPage(parent); });
}

} // namespace tolvex
