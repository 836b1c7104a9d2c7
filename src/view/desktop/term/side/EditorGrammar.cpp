#include "view/desktop/term/side/EditorGrammar.h"

#include "view/desktop/term/side/SasLexer.h"

#include <Qsci/qscilexerbash.h>
#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexercss.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerjava.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerjson.h>
#include <Qsci/qscilexerlua.h>
#include <Qsci/qscilexermakefile.h>
#include <Qsci/qscilexermarkdown.h>
#include <Qsci/qscilexerproperties.h>
#include <Qsci/qscilexerpython.h>
#include <Qsci/qscilexerruby.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qscilexerxml.h>
#include <Qsci/qscilexeryaml.h>
#include <Qsci/qsciscintilla.h>

#include <QHash>

namespace tolvex {

namespace {

const QHash<QString, EditorGrammar> &extensionTable() {
    static const QHash<QString, EditorGrammar> table{
        {".json", EditorGrammar::json},         {".yaml", EditorGrammar::yaml},     {".yml", EditorGrammar::yaml},
        {".js", EditorGrammar::javascript},     {".ts", EditorGrammar::javascript}, {".html", EditorGrammar::haml},
        {".haml", EditorGrammar::haml},         {".xml", EditorGrammar::xml},       {".css", EditorGrammar::css},
        {".scss", EditorGrammar::scss},         {".php", EditorGrammar::php},       {".py", EditorGrammar::python},
        {".rb", EditorGrammar::ruby},           {".go", EditorGrammar::go},         {".java", EditorGrammar::java},
        {".cpp", EditorGrammar::cpp},           {".c", EditorGrammar::c},           {".bash", EditorGrammar::bash},
        {".sh", EditorGrammar::bash},           {".lua", EditorGrammar::lua},       {".swift", EditorGrammar::swift},
        {".makefile", EditorGrammar::makefile}, {".md", EditorGrammar::markdown},   {".pgsql", EditorGrammar::pgsql},
        {".nginx", EditorGrammar::nginx},       {".dns", EditorGrammar::dns},       {".django", EditorGrammar::django},
        {".sass", EditorGrammar::sas},
    };
    return table;
}

// The C-family lexer with another language's keywords, for the C-like
// languages QScintilla has no lexer of their own for.
class CLikeLexer : public QsciLexerCPP {
public:
    CLikeLexer(const char *keywords, QObject *parent) : QsciLexerCPP(parent), _keywords(keywords) {}
    const char *keywords(int set) const override { return set == 1 ? _keywords : nullptr; }

private:
    const char *_keywords;
};

constexpr char kGoKeywords[] =
    "break case chan const continue default defer else fallthrough for func go goto if import interface map "
    "package range return select struct switch type var true false nil iota";
constexpr char kSwiftKeywords[] =
    "associatedtype class deinit enum extension fileprivate func import init inout internal let open operator "
    "private protocol public static struct subscript typealias var break case continue default defer do else "
    "fallthrough for guard if in repeat return switch where while as catch false is nil rethrows super self "
    "Self throw throws true try async await";

enum class EditorStyleRole { text, keyword, string, comment };

// Lexers name their styles in plain English ("Double-quoted string", "C++
// comment", "JavaScript keyword"); the four colours of the scheme follow
// those names, so every lexer gets them without a table per lexer.
EditorStyleRole editorStyleRole(const QString &description) {
    const QString d = description.toLower();
    if (d.contains(QLatin1String("comment"))) {
        return EditorStyleRole::comment;
    }
    if (d.contains(QLatin1String("keyword")) || d == QLatin1String("tag") || d.endsWith(QLatin1String(" tag")) ||
        d.contains(QLatin1String("header"))) {
        return EditorStyleRole::keyword;
    }
    if (d.startsWith(QLatin1String("code "))) { // Markdown's code spans and blocks
        return EditorStyleRole::string;
    }
    if (d.contains(QLatin1String("string")) || d.contains(QLatin1String("character")) ||
        d.contains(QLatin1String("here document")) || d.contains(QLatin1String("backticks"))) {
        return EditorStyleRole::string;
    }
    return EditorStyleRole::text;
}

void colourLexer(QsciLexer *lexer, const QFont &font, const EditorScheme &scheme) {
    const QColor text(scheme.text);
    const QColor paper(scheme.paper);
    lexer->setDefaultFont(font);
    lexer->setDefaultColor(text);
    lexer->setDefaultPaper(paper);
    lexer->setFont(font, -1);
    lexer->setColor(text, -1);
    lexer->setPaper(paper, -1);
    QFont italic = font;
    italic.setItalic(true);
    // Style numbers fit in eight bits; unused ones have no description.
    for (int style = 0; style < 256; ++style) {
        const QString description = lexer->description(style);
        if (description.isEmpty()) {
            continue;
        }
        switch (editorStyleRole(description)) {
        case EditorStyleRole::comment:
            lexer->setColor(QColor(scheme.comment), style);
            lexer->setFont(italic, style);
            break;
        case EditorStyleRole::keyword: lexer->setColor(QColor(scheme.keyword), style); break;
        case EditorStyleRole::string: lexer->setColor(QColor(scheme.string), style); break;
        case EditorStyleRole::text: break;
        }
    }
}

QsciLexer *newEditorLexer(EditorGrammar grammar, QObject *parent) {
    switch (grammar) {
    case EditorGrammar::json: return new QsciLexerJSON(parent);
    case EditorGrammar::yaml: return new QsciLexerYAML(parent);
    case EditorGrammar::javascript: return new QsciLexerJavaScript(parent);
    case EditorGrammar::haml:
    case EditorGrammar::php:
    case EditorGrammar::django:
        // The HTML lexer also colours embedded PHP and template text.
        return new QsciLexerHTML(parent);
    case EditorGrammar::xml: return new QsciLexerXML(parent);
    case EditorGrammar::css: return new QsciLexerCSS(parent);
    case EditorGrammar::scss: {
        auto *css = new QsciLexerCSS(parent);
        css->setSCSSLanguage(true);
        return css;
    }
    case EditorGrammar::python: return new QsciLexerPython(parent);
    case EditorGrammar::ruby: return new QsciLexerRuby(parent);
    case EditorGrammar::java: return new QsciLexerJava(parent);
    case EditorGrammar::go: return new CLikeLexer(kGoKeywords, parent);
    case EditorGrammar::swift: return new CLikeLexer(kSwiftKeywords, parent);
    case EditorGrammar::cpp:
    case EditorGrammar::c: return new QsciLexerCPP(parent);
    case EditorGrammar::bash:
    case EditorGrammar::nginx: return new QsciLexerBash(parent);
    case EditorGrammar::lua: return new QsciLexerLua(parent);
    case EditorGrammar::makefile: return new QsciLexerMakefile(parent);
    case EditorGrammar::markdown: return new QsciLexerMarkdown(parent);
    case EditorGrammar::pgsql: return new QsciLexerSQL(parent);
    case EditorGrammar::dns: return new QsciLexerProperties(parent);
    case EditorGrammar::sas: return new SasLexer(parent);
    }
    return nullptr;
}

} // namespace

EditorGrammar grammarForPath(const QString &path) {
    // From the last "." of the whole path, so a dotless file (and a dot in a
    // folder's name) finds no entry and gets JSON.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString key = QLatin1Char('.') + (dot < 0 ? path : path.mid(dot + 1)).toLower();
    return extensionTable().value(key, EditorGrammar::json);
}

EditorScheme EditorScheme::atomOneLight() {
    return {EditorColors::kText,       EditorColors::kPaper, EditorColors::kKeyword, EditorColors::kString,
            EditorColors::kComment,    EditorColors::kGutterText,
            0xFFE5E5E6,                EditorColors::kText};
}

EditorScheme EditorScheme::dark() {
    // Atom One Dark's hues, the greys lifted until they read on the paper.
    return {0xFFABB2BF, 0xFF282C34, 0xFFC678DD, 0xFF98C379, 0xFF9DA5B4, 0xFF9DA5B4, 0xFF3E4451, 0xFF61AFEF};
}

void applyEditorScheme(QsciScintilla *editor, const EditorScheme &scheme) {
    editor->setPaper(QColor(scheme.paper));
    editor->setColor(QColor(scheme.text));
    editor->setCaretForegroundColor(QColor(scheme.caret));
    editor->setSelectionBackgroundColor(QColor(scheme.selection));
    editor->setMarginsBackgroundColor(QColor(scheme.paper));
    editor->setMarginsForegroundColor(QColor(scheme.gutterText));
    editor->setFoldMarginColors(QColor(scheme.paper), QColor(scheme.paper));
}

QsciLexer *makeEditorLexer(EditorGrammar grammar, const QFont &font, QObject *parent, const EditorScheme &scheme) {
    QsciLexer *lexer = newEditorLexer(grammar, parent);
    if (lexer) {
        colourLexer(lexer, font, scheme);
    }
    return lexer;
}

} // namespace tolvex
