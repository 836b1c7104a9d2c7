#pragma once

#include "core/logic/pages/notes/NotesLogic.h"

namespace tolvex {

class RoutePages;

// What the notes controller uses in the application: the local clock and
// the view's new-group dialog.
NotesLogic::Dependencies notesDependencies();

// The notes page's controller, registered for the rest of the run the first time.
NotesLogic *notesLogic();

// Gives the route "/note" its page.
void registerNotesPages(RoutePages &pages);

} // namespace tolvex
