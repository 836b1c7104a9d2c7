#pragma once

namespace tolvex {

class NotesLogic;

// The notes page's controller, registered for the rest of the run the first time.
NotesLogic *notesLogic();

// Gives the route "/note" its page and the new-group dialog to NotesLogic.
void registerNotesPages();

} // namespace tolvex
