#include "view/desktop/note/NoteEditorMarkdownPage.h"

#include "view/desktop/term/side/EditorGrammar.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/Task.h"
#include "core/logic/pages/notes/NotesLogic.h"
#include "view/desktop/note/NoteTitleBar.h"
#include "view/desktop/note/markdown/MarkdownFolding.h"
#include "view/desktop/note/markdown/MarkdownPreview.h"

#include <Qsci/qsciscintilla.h>

#include <QHBoxLayout>
#include <QRegularExpression>
#include <QSplitter>
#include <QVBoxLayout>

namespace tolvex {

NoteEditorMarkdownPage::NoteEditorMarkdownPage(NotesLogic &logic, std::shared_ptr<NoteModel> note, QWidget *parent)
    : QWidget(parent), _logic(logic), _note(std::move(note)) {
    setObjectName(QStringLiteral("NoteEditorMarkdownPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new NoteTitleBar(_note->title, this);
    layout->addWidget(_bar);
    connect(_bar, &NoteTitleBar::titleEdited, this, [this](const QString &title) {
        _note->title = title;
        _modified = true;
    });
    connect(_bar, &NoteTitleBar::backTapped, this, &NoteEditorMarkdownPage::back);

    auto *halves = new QHBoxLayout;
    halves->setContentsMargins(8, 4, 8, 8);
    halves->setSpacing(8);
    _edit = new QsciScintilla(this);
    _edit->setObjectName(QStringLiteral("markdownEditor"));
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(kFontSize);
    // The local editor's colours: every Markdown style reads on the dark theme too.
    const EditorScheme scheme = EditorScheme::forTheme(CustomAppTheme::currentColors().dark);
    applyEditorScheme(_edit, scheme);
    _edit->setLexer(makeEditorLexer(EditorGrammar::markdown, font, _edit, scheme));
    _edit->setUtf8(true);
    _edit->setWrapMode(QsciScintilla::WrapWord);
    _edit->setMarginType(0, QsciScintilla::NumberMargin);
    _edit->setMarginLineNumbers(0, true);
    _edit->setMarginWidth(0, QStringLiteral("00000"));
    _edit->setFolding(QsciScintilla::BoxedTreeFoldStyle, 2);
    _edit->setEolMode(QsciScintilla::EolUnix);
    _edit->setText(_note->content);
    _preview = new MarkdownPreview(this);
    halves->addWidget(_edit, 1);
    halves->addWidget(_preview, 1);
    layout->addLayout(halves, 1);
    connect(_edit, &QsciScintilla::textChanged, this, [this] {
        _modified = true;
        _render();
        _fold();
    });
    _render();
    _fold();
    _saverToken = _logic.setOpenEditor([this]() -> std::shared_ptr<NoteModel> {
        if (!hasUnsavedChanges()) {
            return nullptr;
        }
        commit();
        return _note;
    });
}

NoteEditorMarkdownPage::~NoteEditorMarkdownPage() { _logic.clearOpenEditor(_saverToken); }

QString NoteEditorMarkdownPage::text() const {
    QString t = _edit->text();
    static const QRegularExpression eol(QStringLiteral("\r\n?"));
    t.replace(eol, QStringLiteral("\n"));
    return t;
}

void NoteEditorMarkdownPage::_render() { _preview->setMarkdown(text()); }

void NoteEditorMarkdownPage::_fold() {
    const QVector<int> levels = MarkdownFolding::levels(text());
    for (int line = 0; line < levels.size(); ++line) {
        _edit->SendScintilla(QsciScintillaBase::SCI_SETFOLDLEVEL, line, levels[line]);
    }
}

bool NoteEditorMarkdownPage::hasUnsavedChanges() const { return !_committed && _modified; }

void NoteEditorMarkdownPage::commit() {
    const QString t = text();
    _note->content = t;
    _note->plainText = t;
    _note->updatedAt = _logic.now();
    _modified = false;
}

void NoteEditorMarkdownPage::back() {
    commit();
    _committed = true;
    startDetached(_logic.updateNote(_note));
    _logic.closeEditor();
}

} // namespace tolvex
