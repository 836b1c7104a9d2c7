#include "support/EditorContrast.h"
#include "support/EventLoopWait.h"
#include "support/Windows.h"

#include "core/common/theme/AppGlobals.h"
#include "view/common/widget/Snackbar.h"
#include "view/desktop/term/side/EditorGrammar.h"
#include "view/desktop/term/side/EditorSearch.h"
#include "view/desktop/term/side/TermEditor.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qscilexerbash.h>
#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerjson.h>
#include <Qsci/qscilexerpython.h>
#include <Qsci/qsciscintilla.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace tolvex;
using tolvex::test::waitUntil;

namespace tolvex {
// Readable failures.
void PrintTo(const LineColumn &at, std::ostream *os) { *os << at.line << ":" << at.column; }
void PrintTo(const TextMatch &m, std::ostream *os) {
    PrintTo(m.start, os);
    *os << "-";
    PrintTo(m.end, os);
}
void PrintTo(EditorGrammar g, std::ostream *os) { *os << "grammar " << int(g); }
} // namespace tolvex

namespace {

// Editors over files in a temporary folder, each shown in its own window.
class TermEditorTest : public ::testing::Test {
protected:
    // The light theme, whose editor is in Atom One Light; a test may switch.
    void SetUp() override {
        _theme = mainThemeModel().value();
        mainThemeModel().set(0);
    }
    void TearDown() override {
        editors.clear();
        test::deleteTopLevelWindows();
        mainThemeModel().set(_theme);
    }
    int _theme = 0;

    QString write(const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    static QByteArray read(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    TermEditor *open(const QString &path) {
        editors.push_back(std::make_unique<TermEditor>(path));
        TermEditor *e = editors.back().get();
        e->resize(900, 600);
        e->show();
        e->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(e));
        return e;
    }
    static QString lastSnackbar(QWidget *w) {
        const auto bars = w->window()->findChildren<Snackbar *>();
        for (qsizetype i = bars.size() - 1; i >= 0; --i) {
            if (bars[i]->isVisible()) {
                return bars[i]->title() + "|" + bars[i]->text();
            }
        }
        return {};
    }
    static void pressSave(TermEditor *e) { QTest::keyClick(e->editor(), Qt::Key_S, Qt::ControlModifier); }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<TermEditor>> editors;
};

TEST(EditorGrammarTest, ExtensionsPickTheLexer) {
    // The lexer's language is what colours the text; null is plain text.
    struct Case {
        const char *path;
        EditorGrammar grammar;
        const char *language;
    } cases[] = {
        {"/tmp/Deploy.SH", EditorGrammar::bash, "Bash"},
        {"/etc/nginx/nginx.conf", EditorGrammar::json, "JSON"},
        {"/tmp/run.bash", EditorGrammar::bash, "Bash"},
        {"config.JSON", EditorGrammar::json, "JSON"},
        {"a/b.yml", EditorGrammar::yaml, "YAML"},
        {"ci.yaml", EditorGrammar::yaml, "YAML"},
        {"app.ts", EditorGrammar::javascript, "JavaScript"},
        {"index.html", EditorGrammar::haml, "HTML"},
        {"page.haml", EditorGrammar::haml, "HTML"},
        {"pom.xml", EditorGrammar::xml, "XML"},
        {"site.css", EditorGrammar::css, "CSS"},
        {"site.scss", EditorGrammar::scss, "CSS"},
        {"index.php", EditorGrammar::php, "HTML"},
        {"tool.py", EditorGrammar::python, "Python"},
        {"Rakefile.rb", EditorGrammar::ruby, "Ruby"},
        {"main.go", EditorGrammar::go, "C++"},
        {"Main.java", EditorGrammar::java, "Java"},
        {"x.cpp", EditorGrammar::cpp, "C++"},
        {"x.c", EditorGrammar::c, "C++"},
        {"init.lua", EditorGrammar::lua, "Lua"},
        {"App.swift", EditorGrammar::swift, "C++"},
        {"build.makefile", EditorGrammar::makefile, "Makefile"},
        {"/src/Makefile", EditorGrammar::json, "JSON"}, // no "." in the path: the whole path is no key
        {"/home/u/edits/sh", EditorGrammar::json, "JSON"},
        {"/tmp/edits.sh/notes", EditorGrammar::json, "JSON"}, // the folder's dot, not the name's
        {"README.md", EditorGrammar::markdown, "Markdown"},
        {"schema.pgsql", EditorGrammar::pgsql, "SQL"},
        {"site.nginx", EditorGrammar::nginx, "Bash"},
        {"example.com.dns", EditorGrammar::dns, "Properties"},
        {"base.django", EditorGrammar::django, "HTML"},
        {"model.sass", EditorGrammar::sas, "SAS"},
        {"/dir.d/noextension", EditorGrammar::json, "JSON"},
        {"archive.tar.GZ", EditorGrammar::json, "JSON"},
        {"trailingdot.", EditorGrammar::json, "JSON"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(grammarForPath(c.path), c.grammar);
        std::unique_ptr<QsciLexer> lexer(makeEditorLexer(c.grammar, QFont(), nullptr));
        if (c.language) {
            ASSERT_TRUE(lexer);
            EXPECT_STREQ(lexer->language(), c.language);
        } else {
            EXPECT_FALSE(lexer);
        }
    }
}

TEST(EditorGrammarTest, StylesTakeTheAtomOneLightColours) {
    struct Case {
        EditorGrammar grammar;
        int style;
        QRgb color;
        bool italic;
    } cases[] = {
        {EditorGrammar::python, QsciLexerPython::Keyword, 0xFFA626A4, false},
        {EditorGrammar::python, QsciLexerPython::Comment, 0xFFA0A1A7, true},
        {EditorGrammar::python, QsciLexerPython::TripleDoubleQuotedString, 0xFF50A14F, false},
        {EditorGrammar::python, QsciLexerPython::Identifier, 0xFF383A42, false},
        {EditorGrammar::bash, QsciLexerBash::DoubleQuotedString, 0xFF50A14F, false},
        {EditorGrammar::bash, QsciLexerBash::Comment, 0xFFA0A1A7, true},
        {EditorGrammar::bash, QsciLexerBash::Keyword, 0xFFA626A4, false},
        {EditorGrammar::cpp, QsciLexerCPP::CommentLine, 0xFFA0A1A7, true},
        {EditorGrammar::cpp, QsciLexerCPP::SingleQuotedString, 0xFF50A14F, false},
        {EditorGrammar::json, QsciLexerJSON::String, 0xFF50A14F, false},
        {EditorGrammar::json, QsciLexerJSON::Keyword, 0xFFA626A4, false},
        {EditorGrammar::json, QsciLexerJSON::Number, 0xFF383A42, false},
        {EditorGrammar::haml, QsciLexerHTML::Tag, 0xFFA626A4, false},
        {EditorGrammar::haml, QsciLexerHTML::HTMLComment, 0xFFA0A1A7, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.grammar) << " style " << c.style);
        std::unique_ptr<QsciLexer> lexer(makeEditorLexer(c.grammar, QFont(), nullptr));
        ASSERT_TRUE(lexer);
        EXPECT_EQ(lexer->color(c.style).rgba(), c.color);
        EXPECT_EQ(lexer->font(c.style).italic(), c.italic);
        EXPECT_EQ(lexer->paper(c.style).rgba(), 0xFFFAFAFAu);
    }
}

TEST(EditorSearchTest, OffsetsAndPlacesConvertBothWays) {
    const QString text = QStringLiteral("ab\n\ncde\nf");
    struct Case {
        qsizetype offset;
        LineColumn at;
    } cases[] = {
        {0, {0, 0}}, {2, {0, 2}}, {3, {1, 0}}, {4, {2, 0}}, {6, {2, 2}}, {8, {3, 0}}, {9, {3, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(lineColumnOf(text, c.offset), c.at);
        EXPECT_EQ(offsetOf(text, c.at), c.offset);
    }
    // Past the last line: the line count and column 0.
    EXPECT_EQ(lineColumnOf(text, 10), (LineColumn{4, 0}));
    EXPECT_EQ(lineColumnOf(text, 99), (LineColumn{4, 0}));
}

TEST(EditorSearchTest, FindNextIsPlainCaseSensitiveAndDoesNotWrap) {
    const QString text = QStringLiteral("a.b A.B\nx a.b");
    struct Case {
        const char *query;
        LineColumn from;
        std::optional<TextMatch> match;
    } cases[] = {
        {"a.b", {0, 0}, TextMatch{{0, 0}, {0, 3}}},
        {"a.b", {0, 3}, TextMatch{{1, 2}, {1, 5}}},
        {"a.b", {1, 5}, std::nullopt},
        {"A.B", {0, 0}, TextMatch{{0, 4}, {0, 7}}},
        {"B\nx", {0, 0}, TextMatch{{0, 6}, {1, 1}}},
        {"a?b", {0, 0}, std::nullopt},
        {"", {0, 0}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(findNextMatch(text, c.query, c.from), c.match);
    }
}

TEST_F(TermEditorTest, EveryGrammarShowsTheFileText) {
    // Grammars without a lexer of their own still show the whole text.
    const QByteArray body = "server { listen 80; } # 注释\n$ORIGIN example.com.\n";
    for (const char *name : {"a.go", "a.swift", "a.haml", "a.nginx", "a.dns", "a.django", "a.sass", "a.conf"}) {
        SCOPED_TRACE(name);
        TermEditor *e = open(write(name, body));
        EXPECT_TRUE(e->isLoaded());
        EXPECT_EQ(e->editor()->text(), QString::fromUtf8(body));
        EXPECT_EQ(e->grammar(), grammarForPath(name));
    }
}

// On the dark theme the editor is dark, and every colour it draws text in
// reads on its paper; the light theme keeps Atom One Light.
TEST_F(TermEditorTest, OnTheDarkThemeEveryGrammarReadsOnADarkPaper) {
    mainThemeModel().set(1);
    for (const char *name : {"a.json", "a.sh", "a.py", "a.cpp", "a.html", "a.md", "a.yaml", "a.sql", "a.sass"}) {
        SCOPED_TRACE(name);
        TermEditor *e = open(write(name, "x = 1 # c\n"));
        if (e->editor()->lexer()) {
            EXPECT_TRUE(test::darkAndReadable(e->editor()));
        } else {
            const QColor paper = e->editor()->paper();
            EXPECT_LT(paper.lightnessF(), 0.5);
            EXPECT_GE(test::contrastRatio(e->editor()->color(), paper), 4.5);
        }
    }
    mainThemeModel().set(0);
    TermEditor *light = open(write("b.json", "{}"));
    EXPECT_EQ(light->editor()->lexer()->paper(0).rgba(), EditorColors::kPaper);
}

TEST_F(TermEditorTest, WordsAreColouredByTheirRoleInTheFilesLanguage) {
    // The colour drawn at a word of the loaded text.
    struct Case {
        const char *name, *text, *word;
        QRgb color;
    } cases[] = {
        {"main.go", "package main\nfunc main() {}\n", "func", 0xFFA626A4},
        {"main.go", "x := \"s\" // note\n", "// note", 0xFFA0A1A7},
        {"App.swift", "guard let x = y else { return }\n", "guard", 0xFFA626A4},
        {"run.sh", "if true; then echo 'hi'; fi\n", "'hi'", 0xFF50A14F},
        {"tool.py", "def f():\n    return 1  # done\n", "return", 0xFFA626A4},
        {"tool.py", "def f():\n    return 1  # done\n", "# done", 0xFFA0A1A7},
        {"a.json", "{\"k\": true}\n", "true", 0xFFA626A4},
        {"a.json", "{\"k\": true}\n", "\"k\"", 0xFF383A42},
        {"zone.dns", "; comment\n@ IN A 10.0.0.1\n", "; comment", 0xFFA0A1A7},
        {"model.sass", "data out; set in;\nrun;\n", "data", 0xFFA626A4},
        {"model.sass", "DATA Work.A; RUN;\n", "RUN", 0xFFA626A4},
        {"model.sass", "dataset = 1;\n", "dataset", 0xFF383A42},
        {"model.sass", "%macro go; %put hi; %mend;\n", "%mend", 0xFFA626A4},
        {"model.sass", "x = 1; /* note\nover lines */ proc print;\n", "/* note\nover lines */", 0xFFA0A1A7},
        {"model.sass", "x = 1; /* note\nover lines */ proc print;\n", "proc", 0xFFA626A4},
        {"model.sass", "* a statement\ncomment;\ndata x;\n", "* a statement\ncomment;", 0xFFA0A1A7},
        {"model.sass", "* a statement\ncomment;\ndata x;\n", "data", 0xFFA626A4},
        {"model.sass", "y = 2 * 3;\n", "2 * 3", 0xFF383A42},
        {"model.sass", "title 'It''s \"done\"' ;\n", "'It''s \"done\"'", 0xFF50A14F},
        {"model.sass", "t = \"a;\nb\"; if x then y;\n", "\"a;\nb\"", 0xFF50A14F},
        {"model.sass", "t = \"a;\nb\"; if x then y;\n", "then", 0xFFA626A4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.word);
        TermEditor *e = open(write(c.name, c.text));
        QsciScintilla *ed = e->editor();
        ASSERT_TRUE(ed->lexer());
        ed->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
        const int at = QByteArray(c.text).indexOf(c.word);
        ASSERT_GE(at, 0);
        for (int i = at; i < at + int(qstrlen(c.word)); ++i) {
            const int style = int(ed->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, i));
            EXPECT_EQ(ed->lexer()->color(style).rgba(), c.color) << "at " << i << " style " << style;
        }
    }
}

// A SAS edit inside a comment that began lines above restyles from its own
// line and stays a comment.
TEST_F(TermEditorTest, SasRestylingFromALineKeepsTheCommentItIsIn) {
    TermEditor *e = open(write("model.sass", "/* one\ntwo\nthree */ data;\nset x;\n"));
    QsciScintilla *ed = e->editor();
    ASSERT_TRUE(ed->lexer());
    ed->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
    ed->insertAt(QStringLiteral("q"), 2, 0);
    const long line2 = ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 2UL);
    ed->SendScintilla(QsciScintillaBase::SCI_COLOURISE, static_cast<unsigned long>(line2), -1L);
    auto colourAt = [&](const char *word) {
        const int at = ed->text().toUtf8().indexOf(word);
        return ed->lexer()->color(int(ed->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, at))).rgba();
    };
    EXPECT_EQ(colourAt("qthree"), 0xFFA0A1A7u);
    EXPECT_EQ(colourAt("data"), 0xFFA626A4u);
    EXPECT_EQ(colourAt("set"), 0xFFA626A4u);
}

TEST_F(TermEditorTest, LoadsEditsAndSavesWithTheButtonAndCtrlS) {
    const QString path = write("deploy.sh", "#!/bin/sh\necho 你好\n");
    TermEditor *e = open(path);
    ASSERT_TRUE(e->isLoaded());
    EXPECT_EQ(e->editor()->text(), QString::fromUtf8("#!/bin/sh\necho 你好\n"));
    EXPECT_STREQ(e->editor()->lexer()->language(), "Bash");
    EXPECT_FALSE(e->editor()->isReadOnly());
    // Text of 16 pixels: lines a little taller than that, in the text and the gutter.
    const int lineHeight = int(e->editor()->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0));
    EXPECT_GE(lineHeight, 16);
    EXPECT_LE(lineHeight, 26);
    EXPECT_GE(e->editor()->marginWidth(0), 30);
    EXPECT_EQ(e->editor()->marginWidth(2), 20);

    e->editor()->append(QStringLiteral("ls -l\n"));
    e->saveButton()->click();
    EXPECT_EQ(read(path), QByteArray("#!/bin/sh\necho 你好\nls -l\n"));
    EXPECT_EQ(lastSnackbar(e), QString::fromUtf8("提示|内容已保存"));

    e->editor()->setText(QStringLiteral("pwd\n"));
    e->editor()->setFocus();
    pressSave(e);
    EXPECT_EQ(read(path), QByteArray("pwd\n"));
}

TEST_F(TermEditorTest, AnUneditedSaveKeepsTheFileByteForByte) {
    // A byte order mark and CR LF line ends come back as they were.
    const QByteArray bytes = "\xEF\xBB\xBF{\r\n  \"名\": 1\r\n}\r\n";
    const QString path = write("a.json", bytes);
    TermEditor *e = open(path);
    ASSERT_TRUE(e->isLoaded());
    e->save();
    EXPECT_EQ(read(path), bytes);
}

TEST_F(TermEditorTest, AFileThatDidNotLoadIsNeverSaved) {
    struct Case {
        const char *name;
        QByteArray bytes; // null: no file
        const char *message;
    } cases[] = {
        {"latin1.txt", QByteArray("caf\xE9 cr\xE8me\n"), "文件不是有效的 UTF-8 文本："},
        {"cut.txt", QByteArray("ok \xE4\xBD"), "文件不是有效的 UTF-8 文本："},
        {"binary.bin", QByteArray("ELF\0\x01\x02 text", 11), "不是文本文件："},
        {"missing.txt", QByteArray(), "文件不存在："},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.bytes.isNull() ? dir.filePath(c.name) : write(c.name, c.bytes);
        TermEditor *e = open(path);
        EXPECT_FALSE(e->isLoaded());
        EXPECT_EQ(lastSnackbar(e), QString::fromUtf8("错误|") + QString::fromUtf8(c.message) + path);
        EXPECT_TRUE(e->editor()->isReadOnly());

        e->saveButton()->click();
        EXPECT_TRUE(lastSnackbar(e).startsWith(QString::fromUtf8("保存失败|")));
        e->editor()->setFocus();
        pressSave(e);
        e->save();
        EXPECT_TRUE(lastSnackbar(e).startsWith(QString::fromUtf8("保存失败|")));
        if (c.bytes.isNull()) {
            EXPECT_FALSE(QFile::exists(path));
        } else {
            EXPECT_EQ(read(path), c.bytes);
        }
    }
}

TEST_F(TermEditorTest, FindNextWalksTheMatchesAcrossLinesAndStopsAtTheLast) {
    // Wide characters before a match: the editor counts bytes, the search characters.
    TermEditor *e = open(write("notes.md", "日志 error one\nno match here\n  error 二 error\n"));
    ASSERT_TRUE(e->isLoaded());
    e->searchButton()->click();
    EXPECT_TRUE(e->searchBar()->isVisible());
    e->searchField()->setText(QStringLiteral("error"));

    QTest::keyClick(e->searchField(), Qt::Key_Return);
    EXPECT_EQ(e->selection(), (TextMatch{{0, 3}, {0, 8}}));
    EXPECT_EQ(e->editor()->selectedText(), "error");
    e->findNextButton()->click();
    EXPECT_EQ(e->selection(), (TextMatch{{2, 2}, {2, 7}}));
    e->findNext();
    EXPECT_EQ(e->selection(), (TextMatch{{2, 10}, {2, 15}}));
    EXPECT_EQ(e->editor()->selectedText(), "error");

    // No further match: a bar, and the selection stays.
    e->findNext();
    EXPECT_EQ(lastSnackbar(e), QString::fromUtf8("提示|未找到 \"error\""));
    EXPECT_EQ(e->selection(), (TextMatch{{2, 10}, {2, 15}}));

    e->closeSearchButton()->click();
    EXPECT_FALSE(e->searchBar()->isVisible());
    EXPECT_TRUE(e->searchField()->text().isEmpty());
    e->searchButton()->click();
    EXPECT_TRUE(e->searchBar()->isVisible());
    e->searchButton()->click();
    EXPECT_FALSE(e->searchBar()->isVisible());
}

} // namespace
