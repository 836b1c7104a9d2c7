#pragma once

#include "core/common/reactive/Observable.h"
#include "core/model/note/NoteModel.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLineEdit;
class QStackedLayout;
class QToolButton;

namespace tolvex {

class NoteEditorMarkdownPage;
class NoteEditorPage;
class NoteGroupsServiceLogic;
class NotesGrid;
class NotesLogic;
class NotesServiceLogic;

// The route "/note": search field, group filter and group buttons over the
// notes grid; while a note is open its editor takes the grid's place.
class NotesPage : public QWidget {
    Q_OBJECT
public:
    explicit NotesPage(QWidget *parent = nullptr);
    // Leaving the page stores what an open editor has not saved.
    ~NotesPage() override;

    NotesLogic *logic() const { return _logic; }
    QLineEdit *searchField() const { return _search; }
    QComboBox *groupFilter() const { return _groupBox; }
    QToolButton *addGroupButton() const { return _addGroup; }
    QToolButton *manageGroupsButton() const { return _manageGroups; }
    NotesGrid *grid() const { return _grid; }
    // The editor shown, or null on the grid.
    NoteEditorPage *richEditor() const;
    NoteEditorMarkdownPage *markdownEditor() const;

    // "add" while the pointer is over the add card, a note's id over its card, else "".
    Rx<QString> hoveredId;

    void openNewNoteSheet();
    void openNoteOptions(std::shared_ptr<NoteModel> note);

private:
    void _fillGroups();
    void _showMode();

    NotesLogic *_logic;
    NotesServiceLogic *_notes;
    NoteGroupsServiceLogic *_groups;
    QStackedLayout *_stack = nullptr;
    QWidget *_gridView = nullptr;
    QLineEdit *_search = nullptr;
    QComboBox *_groupBox = nullptr;
    QToolButton *_addGroup = nullptr;
    QToolButton *_manageGroups = nullptr;
    NotesGrid *_grid = nullptr;
    QWidget *_editor = nullptr;
    std::shared_ptr<NoteModel> _editorNote;
};

} // namespace tolvex
