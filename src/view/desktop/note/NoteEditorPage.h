#pragma once

#include "core/model/note/NoteModel.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QTextCursor;
class QToolButton;

namespace tolvex {

class NoteTextEdit;
class NoteTitleBar;
class NotesLogic;

// The rich-text editor of a type-0 note: title bar, formatting toolbar and
// the document, read from and written to the note's Delta content.
class NoteEditorPage : public QWidget {
    Q_OBJECT
public:
    NoteEditorPage(NotesLogic &logic, std::shared_ptr<NoteModel> note, QWidget *parent = nullptr);
    ~NoteEditorPage() override;

    // Writes content, plainText and updatedAt into the note. A content that
    // was not a Delta list is kept unless the user chose to edit it.
    void commit();
    // Typed text or a title not yet written by commit.
    bool hasUnsavedChanges() const;
    // The back arrow: commit, start the store write, back to the grid.
    void back();

    NoteTitleBar *titleBar() const { return _bar; }
    NoteTextEdit *editor() const { return _edit; }
    QWidget *toolbar() const { return _toolbar; }
    // The notice over a content that is shown as raw text; null otherwise.
    QLabel *rawNotice() const { return _rawNotice; }
    QToolButton *button(const QString &name) const;
    QLineEdit *searchField() const { return _search; }

private:
    void _buildToolbar();
    void _addInlineButtons();
    void _addLineButtons();
    void _addEditButtons();
    QToolButton *_addButton(const QString &name, const QString &glyph, const QString &tip);
    void _toggleInline(const std::string &key, const nlohmann::ordered_json &on);
    void _toggleLine(const std::string &key, const nlohmann::ordered_json &on);
    void _findNext();
    void _keepCursor(const QTextCursor &cursor);

    NotesLogic &_logic;
    std::shared_ptr<NoteModel> _note;
    NoteTitleBar *_bar = nullptr;
    QWidget *_toolbar = nullptr;
    QWidget *_searchBar = nullptr;
    QLineEdit *_search = nullptr;
    NoteTextEdit *_edit = nullptr;
    QLabel *_rawNotice = nullptr;
    QWidget *_rawRow = nullptr;
    bool _raw = false; // content is not a Delta list
    bool _titleChanged = false;
    bool _committed = false;
    int _saverToken = 0;
};

} // namespace tolvex
