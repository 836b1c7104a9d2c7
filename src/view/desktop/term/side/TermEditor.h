#pragma once

#include "view/desktop/term/side/EditorGrammar.h"
#include "view/desktop/term/side/EditorSearch.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;
class QsciScintilla;

namespace tolvex {

// The built-in editor of a local file (the local copy of a remote file).
// The file is read once, when the editor opens. A file that could not be
// loaded cannot be saved from here, so a failed load never writes an empty
// text over it.
class TermEditor : public QWidget {
    Q_OBJECT
public:
    explicit TermEditor(QString filePath, QWidget *parent = nullptr);

    const QString filePath;

    EditorGrammar grammar() const { return _grammar; }
    bool isLoaded() const { return _loaded; }
    // Why the file did not load; empty when it did.
    QString loadError() const { return _loadError; }

    QsciScintilla *editor() const { return _editor; }
    QLineEdit *searchField() const { return _searchField; }
    QWidget *searchBar() const { return _searchBar; }
    QToolButton *saveButton() const { return _saveButton; }
    QToolButton *searchButton() const { return _searchButton; }
    QToolButton *findNextButton() const { return _findNextButton; }
    QToolButton *closeSearchButton() const { return _closeSearchButton; }

    // The current selection, from its start to its end.
    TextMatch selection() const;
    void select(const TextMatch &range);

    void save();
    void findNext();
    void setSearchShown(bool shown);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _load();
    void _buildEditor();
    int _position(LineColumn at) const;
    LineColumn _lineColumn(int position) const;

    QString _text;
    QString _loadError;
    EditorGrammar _grammar;
    bool _loaded = false;
    bool _hadBom = false;
    bool _reportedLoad = false;

    QLabel *_title = nullptr;
    QToolButton *_saveButton = nullptr;
    QToolButton *_searchButton = nullptr;
    QWidget *_searchBar = nullptr;
    QLineEdit *_searchField = nullptr;
    QToolButton *_findNextButton = nullptr;
    QToolButton *_closeSearchButton = nullptr;
    QsciScintilla *_editor = nullptr;
};

} // namespace tolvex
