#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QObject;
class QsciLexer;
class QsciScintilla;

namespace tolvex {

// The syntax a local file is coloured by, chosen from its extension.
enum class EditorGrammar {
    json,
    yaml,
    javascript,
    haml,
    xml,
    css,
    scss,
    php,
    python,
    ruby,
    go,
    java,
    cpp,
    c,
    bash,
    lua,
    swift,
    makefile,
    markdown,
    pgsql,
    nginx,
    dns,
    django,
    sas
};

// The Atom One Light colours of the editor.
struct EditorColors {
    static constexpr QRgb kText = 0xFF383A42;
    static constexpr QRgb kPaper = 0xFFFAFAFA;
    static constexpr QRgb kKeyword = 0xFFA626A4;
    static constexpr QRgb kString = 0xFF50A14F;
    static constexpr QRgb kComment = 0xFFA0A1A7; // italic
    static constexpr QRgb kGutterText = 0xFF9D9D9F;
};

// The colours a code editor is drawn in: Atom One Light, or on the dark theme
// a dark counterpart whose every colour reads at 4.5:1 or more on its paper.
struct EditorScheme {
    QRgb text, paper, keyword, string, comment, gutterText, selection, caret;

    static EditorScheme atomOneLight();
    static EditorScheme dark();
    static EditorScheme forTheme(bool dark) { return dark ? EditorScheme::dark() : atomOneLight(); }
};

// Paper, text, caret, selection, gutter and fold margin of the editor in the scheme.
void applyEditorScheme(QsciScintilla *editor, const EditorScheme &scheme);

// The grammar of a file: the path's text after its last "." (the whole path
// when it has none), lower-cased with "." in front, looked up in the
// extension table; anything else is JSON.
EditorGrammar grammarForPath(const QString &path);

// A lexer for the grammar in the scheme's colours, or null for plain
// text. Grammars QScintilla has no lexer for get the nearest one: Go and
// Swift the C-family lexer, HAML and Django the HTML lexer, Nginx the shell
// lexer (hash comments, quoted strings, $variables), a DNS zone the
// properties lexer (";" comments); SAS, which has no relative, a small lexer
// of its own.
QsciLexer *makeEditorLexer(EditorGrammar grammar, const QFont &font, QObject *parent,
                           const EditorScheme &scheme = EditorScheme::atomOneLight());

} // namespace tolvex
