#pragma once

#include "core/model/note/NoteModel.h"

#include <QWidget>

#include <memory>

class QsciScintilla;

namespace tolvex {

class MarkdownPreview;
class NoteTitleBar;
class NotesLogic;

// The Markdown editor of a type-1 note: the code editor at the left, the
// rendered preview at the right, each half the width.
class NoteEditorMarkdownPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFontSize = 16;

    NoteEditorMarkdownPage(NotesLogic &logic, std::shared_ptr<NoteModel> note, QWidget *parent = nullptr);
    ~NoteEditorMarkdownPage() override;

    void commit();
    bool hasUnsavedChanges() const;
    void back();

    NoteTitleBar *titleBar() const { return _bar; }
    QsciScintilla *editor() const { return _edit; }
    MarkdownPreview *preview() const { return _preview; }
    // The editor's text, lines joined by "\n" whatever end of line it holds.
    QString text() const;

private:
    void _render();
    void _fold();

    NotesLogic &_logic;
    std::shared_ptr<NoteModel> _note;
    NoteTitleBar *_bar = nullptr;
    QsciScintilla *_edit = nullptr;
    MarkdownPreview *_preview = nullptr;
    bool _modified = false;
    bool _committed = false;
    int _saverToken = 0;
};

} // namespace tolvex
