/*
 * Checks how Delta operations, a JSON list of inserts with attributes, turn into a QTextDocument
 * and back. Most tests load operations into a fresh document, in some cases edit it through a
 * cursor or paste into it, then save and compare the dumped JSON with the expected text. The
 * kRoundTrips table serves both the round-trip test and the comparison with quill-delta, so a new
 * entry is checked twice where node is available. Further tests cover input that must be refused
 * and the counting of characters.
 */
#include "view/desktop/note/NoteTextEdit.h"
#include "view/desktop/note/delta/DeltaCodec.h"
#include "view/desktop/note/delta/DeltaFormats.h"

#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace tolvex::test {
namespace {

using Ops = DeltaCodec::Ops;

// Reads a table literal without going through DeltaCodec::parse, so expected values do not depend
// on the code under test. The JSON library throws on malformed text, which makes a typo in a table
// fail the test instead of giving an empty list.
Ops ops(const char *json) { return Ops::parse(json); }

// Makes a new document on each call, so only what load puts into the document can reach save. An
// attribute the editor has no formatting for, such as "x-mark", therefore has to be kept inside
// the document to come back.
Ops roundTrip(const Ops &in) {
    QTextDocument doc;
    DeltaCodec::load(doc, in);
    return DeltaCodec::save(doc);
}

// One text serves as input and expected result, so an entry must already be normalised: equal
// neighbouring runs joined, a line feed at the end, no empty attributes. Anything else belongs in
// NormaliseCase.
struct RoundTripCase {
    const char *name;
    const char *ops;
};

// Normalised documents: open and save without edits gives the same operations.
const RoundTripCase kRoundTrips[] = {
    {"empty line", R"([{"insert":"\n"}])"},
    {"plain lines", R"([{"insert":"one\ntwo\n\nthree\n"}])"},
    {"bold", R"([{"insert":"a"},{"insert":"b","attributes":{"bold":true}},{"insert":"c\n"}])"},
    {"italic", R"([{"insert":"x","attributes":{"italic":true}},{"insert":"\n"}])"},
    {"underline", R"([{"insert":"x","attributes":{"underline":true}},{"insert":"\n"}])"},
    {"strike", R"([{"insert":"x","attributes":{"strike":true}},{"insert":"\n"}])"},
    {"inline code", R"([{"insert":"ls -l","attributes":{"code":true}},{"insert":"\n"}])"},
    {"subscript", R"([{"insert":"H"},{"insert":"2","attributes":{"script":"sub"}},{"insert":"O\n"}])"},
    {"superscript", R"([{"insert":"x"},{"insert":"2","attributes":{"script":"super"}},{"insert":"\n"}])"},
    {"color spelled as given",
     R"js([{"insert":"r","attributes":{"color":"red"}},{"insert":"g","attributes":{"color":"#00ff00"}},{"insert":"b","attributes":{"color":"rgb(0, 0, 255)"}},{"insert":"\n"}])js"},
    {"background", R"([{"insert":"y","attributes":{"background":"#ffff00"}},{"insert":"\n"}])"},
    {"sizes",
     R"([{"insert":"s","attributes":{"size":"small"}},{"insert":"l","attributes":{"size":"large"}},{"insert":"h","attributes":{"size":"huge"}},{"insert":"p","attributes":{"size":"18px"}},{"insert":"\n"}])"},
    {"link", R"([{"insert":"site","attributes":{"link":"https://example.org/a?b=1"}},{"insert":"\n"}])"},
    {"inline attributes combined, key order kept",
     R"([{"insert":"all","attributes":{"underline":true,"bold":true,"color":"#e60000","italic":true,"link":"https://x.org","background":"#ffff00","size":"large","strike":true}},{"insert":"\n"}])"},
    {"headers 1-6",
     R"([{"insert":"h1"},{"insert":"\n","attributes":{"header":1}},{"insert":"h2"},{"insert":"\n","attributes":{"header":2}},{"insert":"h3"},{"insert":"\n","attributes":{"header":3}},{"insert":"h4"},{"insert":"\n","attributes":{"header":4}},{"insert":"h5"},{"insert":"\n","attributes":{"header":5}},{"insert":"h6"},{"insert":"\n","attributes":{"header":6}}])"},
    {"bold inside a header",
     R"([{"insert":"T"},{"insert":"b","attributes":{"bold":true}},{"insert":"\n","attributes":{"header":2}}])"},
    {"ordered list",
     R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"b"},{"insert":"\n","attributes":{"list":"ordered"}}])"},
    {"bullet list",
     R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"b"},{"insert":"\n","attributes":{"list":"bullet"}}])"},
    {"check list",
     R"([{"insert":"done"},{"insert":"\n","attributes":{"list":"checked"}},{"insert":"todo"},{"insert":"\n","attributes":{"list":"unchecked"}}])"},
    {"nested lists by indent",
     R"([{"insert":"1"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"1.a"},{"insert":"\n","attributes":{"list":"ordered","indent":1}},{"insert":"1.a.i"},{"insert":"\n","attributes":{"list":"bullet","indent":2}},{"insert":"2"},{"insert":"\n","attributes":{"list":"ordered"}}])"},
    {"empty list items merged", R"([{"insert":"\n\n","attributes":{"list":"bullet"}}])"},
    {"lists of different kinds touching",
     R"([{"insert":"o"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"b"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"o2"},{"insert":"\n","attributes":{"list":"ordered"}}])"},
    {"indented paragraph", R"([{"insert":"p"},{"insert":"\n","attributes":{"indent":2}}])"},
    {"code block with blank lines",
     R"([{"insert":"int main() {"},{"insert":"\n\n","attributes":{"code-block":true}},{"insert":"  return 0;"},{"insert":"\n","attributes":{"code-block":true}},{"insert":"}"},{"insert":"\n","attributes":{"code-block":true}}])"},
    {"code block with a language", R"([{"insert":"x = 1"},{"insert":"\n","attributes":{"code-block":"python"}}])"},
    {"blockquote", R"([{"insert":"quoted"},{"insert":"\n","attributes":{"blockquote":true}},{"insert":"after\n"}])"},
    {"emoji and other non-BMP text",
     R"([{"insert":"😀 𝄞 𠀋 "},{"insert":"👍🏽","attributes":{"bold":true}},{"insert":" 中文\n"}])"},
    {"unknown inline attribute",
     R"([{"insert":"x","attributes":{"font":"serif","bold":true,"x-mark":{"id":7,"by":"a"}}},{"insert":"\n"}])"},
    {"unknown line attribute",
     R"([{"insert":"centred"},{"insert":"\n","attributes":{"align":"center","direction":"rtl"}}])"},
    {"unknown embed", R"([{"insert":"a"},{"insert":{"video":"https://v.example/1","w":2.5}},{"insert":"b\n"}])"},
    {"embed with attributes",
     R"([{"insert":{"image":"data:image/png;base64,AAAA"},"attributes":{"width":"120","link":"https://x.org"}},{"insert":"\n"}])"},
    {"embeds side by side",
     R"([{"insert":{"formula":"e=mc^2"}},{"insert":{"formula":"e=mc^2"}},{"insert":{"divider":true}},{"insert":"\n"}])"},
};

TEST(DeltaRoundTrip, OpenAndSaveGivesTheSameOperations) {
    for (const auto &c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        const Ops in = ops(c.ops);
        // The same text is read twice, here by DeltaCodec::parse and above by the plain JSON
        // parser. Comparing the saved result with the plain reading also shows that parse drops or
        // changes nothing.
        const auto parsed = DeltaCodec::parse(QString::fromUtf8(c.ops));
        ASSERT_TRUE(parsed.has_value());
        const Ops out = roundTrip(*parsed);
        EXPECT_EQ(out.dump(), in.dump());
        // A second pass changes nothing either.
        EXPECT_EQ(roundTrip(out).dump(), in.dump());
    }
}

// Kept apart from RoundTripCase because the input differs from the result here.
struct NormaliseCase {
    const char *name;
    const char *content;
    const char *expected;
};

TEST(DeltaRoundTrip, SavedOperationsAreNormalised) {
    // Neighbouring runs join when their attributes are equal whatever the key order, and the first
    // run's order is kept: bold, italic followed by italic, bold gives one "ab" with bold, italic.
    // Attributes of {} or null count as none, which lets "a" and the line feed become "a\n". An
    // empty list still gives one line, as a QTextDocument has at least one block.
    const NormaliseCase cases[] = {
        {"the empty content", "", R"([{"insert":"\n"}])"},
        {"an empty list", "[]", R"([{"insert":"\n"}])"},
        {"a missing final line feed", R"([{"insert":"abc"}])", R"([{"insert":"abc\n"}])"},
        {"split equal runs", R"([{"insert":"a"},{"insert":"b"},{"insert":"\n"}])", R"([{"insert":"ab\n"}])"},
        {"equal attributes in another key order",
         R"([{"insert":"a","attributes":{"bold":true,"italic":true}},{"insert":"b","attributes":{"italic":true,"bold":true}},{"insert":"\n"}])",
         R"([{"insert":"ab","attributes":{"bold":true,"italic":true}},{"insert":"\n"}])"},
        {"empty attributes", R"([{"insert":"a","attributes":{}},{"insert":"\n","attributes":null}])",
         R"([{"insert":"a\n"}])"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = DeltaCodec::parse(QString::fromUtf8(c.content));
        // The optional is dereferenced next, so a refusal has to stop here. ASSERT leaves the
        // whole test, and the cases after a failing one do not run.
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(roundTrip(*parsed).dump(), ops(c.expected).dump());
    }
}

// A reference for the normalisation: the quill-delta package run by node,
// when both are at hand (TOLVEX_QUILL_DELTA names a folder holding
// node_modules/quill-delta). Not part of the product; never required.
TEST(DeltaReference, QuillDeltaNormalisesTheSameOperations) {
    const QString folder = qEnvironmentVariable("TOLVEX_QUILL_DELTA");
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    // findExecutable returns an empty string when node is not on PATH. Either condition marks the
    // test as skipped rather than passed.
    if (folder.isEmpty() || node.isEmpty()) {
        GTEST_SKIP() << "set TOLVEX_QUILL_DELTA to a folder where `npm install quill-delta` ran, with node on PATH";
    }
    // All cases travel in one array, so node is started once. The script maps the list in order,
    // and the loop at the end relies on that to pair results with inputs by index.
    Ops inputs = Ops::array();
    for (const auto &c : kRoundTrips) {
        inputs.push_back(ops(c.ops));
    }
    // Not normalised, but equal to a normalised document once composed.
    inputs.push_back(ops(R"([{"insert":"a"},{"insert":"b"},{"insert":"\n"}])"));
    inputs.push_back(ops(
        R"([{"insert":"a","attributes":{"bold":true,"italic":true}},{"insert":"b","attributes":{"italic":true,"bold":true}},{"insert":"\n"}])"));
    QProcess p;
    // With -e, node resolves require from the working directory, which is how it finds
    // node_modules/quill-delta in this folder.
    p.setWorkingDirectory(folder);
    p.start(node,
            {QStringLiteral("-e"),
             QStringLiteral("const Delta = require('quill-delta'); let s = ''; process.stdin.on('data', d => s += d);"
                            "process.stdin.on('end', () => process.stdout.write(JSON.stringify("
                            "JSON.parse(s).map(o => new Delta().compose(new Delta(o)).ops))));")});
    ASSERT_TRUE(p.waitForStarted(60000));
    p.write(QByteArray::fromStdString(inputs.dump()));
    // The script answers only on the "end" event of its standard input. Without closing the
    // channel node would go on waiting and waitForFinished would time out.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    // The false argument turns a parse failure into a discarded value instead of an exception. The
    // is_array check then fails and prints what node wrote to its error output.
    const nlohmann::json reference = nlohmann::json::parse(p.readAllStandardOutput().toStdString(), nullptr, false);
    ASSERT_TRUE(reference.is_array()) << p.readAllStandardError().toStdString();
    ASSERT_EQ(reference.size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i].dump());
        // Key order aside (quill-delta keeps the later run's), the same operations.
        EXPECT_EQ(nlohmann::json::parse(roundTrip(inputs[i]).dump()), reference[i]);
    }
}

TEST(DeltaParse, ContentThatIsNotAnInsertListIsRefused) {
    // Covers text that is not JSON as well as valid JSON of the wrong shape. An insert must be a
    // string or a non-empty object, attributes must not be a list, and a single bad operation
    // refuses the whole content, as with the "delete" that follows a good insert.
    const char *refused[] = {
        "hello",                             // plain text
        "{\"ops\":[{\"insert\":\"a\\n\"}]}", // an object, not a list
        "[{\"insert\":\"a\"}",               // cut off
        "[{\"retain\":3}]",                  // a change, not a document
        "[{\"insert\":\"a\"},{\"delete\":1}]",
        "[{\"insert\":5}]",
        "[{\"insert\":{}}]",
        "[{\"insert\":\"a\",\"attributes\":[1]}]",
        "[\"a\"]",
        "null",
    };
    for (const char *content : refused) {
        SCOPED_TRACE(content);
        EXPECT_FALSE(DeltaCodec::parse(QString::fromUtf8(content)).has_value());
    }
}

TEST(DeltaText, PlainTextAndLengthCountUtf16UnitsAndEmbedsAsOne) {
    struct Case {
        const char *ops;
        QString plain;
        qsizetype length;
    };
    // The last case adds up as 2 units for the emoji, 1 for the image, 1 for the accented letter
    // and 1 for the line feed, 5 in all. The plain text leaves the image out and so is one unit
    // shorter than the length.
    const Case cases[] = {
        {R"([{"insert":"\n"}])", QStringLiteral("\n"), 1},
        {R"([{"insert":"ab"},{"insert":"c","attributes":{"bold":true}},{"insert":"\n","attributes":{"header":1}}])",
         QStringLiteral("abc\n"), 4},
        {R"([{"insert":"😀"},{"insert":{"image":"x"}},{"insert":"é\n"}])", QStringLiteral("😀é\n"), 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ops);
        const Ops in = ops(c.ops);
        EXPECT_EQ(DeltaCodec::plainText(in), c.plain);
        EXPECT_EQ(DeltaCodec::length(in), c.length);
        // The document holds one character per unit: an embed is U+FFFC.
        QTextDocument doc;
        DeltaCodec::load(doc, in);
        // characterCount includes the separator that ends the last block, which stands for the
        // final line feed. An empty line therefore counts 1 on both sides, and positions in
        // operations and document agree.
        EXPECT_EQ(doc.characterCount(), c.length);
    }
}

// Edits as the toolbar and the keyboard make them.
TEST(DeltaEdits, ToolbarAndKeyboardEditsGiveTheirOperations) {
    struct Case {
        const char *name;
        const char *before;
        std::function<void(QTextCursor &)> edit;
        const char *after;
    };
    // Positions are those of QTextCursor: one per UTF-16 unit, embed or line break. The edit
    // functions capture this helper by reference, so it has to be declared before the table and
    // outlive it.
    auto select = [](QTextCursor &c, int from, int to) {
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
    };
    const Case cases[] = {
        {"bold over part of a run keeps its other attributes",
         R"([{"insert":"abcd","attributes":{"font":"x"}},{"insert":"\n"}])",
         [&](QTextCursor &c) {
             // Positions 1 to 3 cover "bc" in "abcd", so the one run has to split into three while
             // "font" stays on each of them.
             select(c, 1, 3);
             DeltaFormats::setInline(c, "bold", true);
         },
         R"([{"insert":"a","attributes":{"font":"x"}},{"insert":"bc","attributes":{"font":"x","bold":true}},{"insert":"d","attributes":{"font":"x"}},{"insert":"\n"}])"},
        {"removing bold merges the runs again",
         R"([{"insert":"a"},{"insert":"b","attributes":{"bold":true}},{"insert":"c\n"}])",
         [&](QTextCursor &c) {
             select(c, 0, 3);
             // A null value removes the attribute. The three runs then have equal attributes and
             // are saved as a single insert.
             DeltaFormats::setInline(c, "bold", nullptr);
         },
         R"([{"insert":"abc\n"}])"},
        {"clear formatting",
         R"([{"insert":"ab","attributes":{"italic":true,"color":"red"}},{"insert":"\n","attributes":{"header":1}}])",
         [&](QTextCursor &c) {
             // The selection ends before the line break. Only the text loses its attributes, and
             // the header, which belongs to the line, stays.
             select(c, 0, 2);
             DeltaFormats::clearInline(c);
         },
         R"([{"insert":"ab"},{"insert":"\n","attributes":{"header":1}}])"},
        {"header on the second line only", R"([{"insert":"a\nb\n"}])",
         [&](QTextCursor &c) {
             // In "a\nb\n" position 2 is in front of "b" and 3 behind it. A cursor without a
             // selection is enough, since a line attribute applies to the line the cursor is in.
             c.setPosition(3);
             DeltaFormats::setLine(c, "header", 2);
         },
         R"([{"insert":"a\nb"},{"insert":"\n","attributes":{"header":2}}])"},
        {"list over two lines, then indent the second", R"([{"insert":"a\nb\n"}])",
         [&](QTextCursor &c) {
             // The selection touches both lines, so both become list items. Setting the position
             // again without an anchor drops the selection, and the indent then reaches the second
             // line only.
             select(c, 0, 3);
             DeltaFormats::setLine(c, "list", "bullet");
             c.setPosition(3);
             DeltaFormats::shiftIndent(c, 1);
         },
         R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"b"},{"insert":"\n","attributes":{"list":"bullet","indent":1}}])"},
        {"Enter in a list item continues the list",
         R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"ordered"}}])",
         [&](QTextCursor &c) {
             c.setPosition(1);
             // insertBlock without a format gives the new block the format of the current one,
             // list membership included. That is why the second line is saved as an ordered item
             // although no list attribute is set here.
             c.insertBlock();
             c.insertText(QStringLiteral("b"));
         },
         R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"b"},{"insert":"\n","attributes":{"list":"ordered"}}])"},
        // As Backspace at the start of an item does: the line keeps its place, indented.
        {"a line taken out of its list by the editor loses the list only",
         R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"bullet","align":"center"}}])",
         [&](QTextCursor &c) {
             c.setPosition(0);
             // QTextList::remove adds the list's indent to the block it releases. This is where
             // the "indent" of 1 in the result comes from, while "align" has to survive the
             // change.
             c.currentList()->remove(c.block());
         },
         R"([{"insert":"a"},{"insert":"\n","attributes":{"align":"center","indent":1}}])"},
        {"typing after a bold run continues it", R"([{"insert":"ab","attributes":{"bold":true}},{"insert":"\n"}])",
         [&](QTextCursor &c) {
             c.setPosition(2);
             // insertText without a format uses the character format at the cursor, here that of
             // the bold run in front of it. The new letter joins that run instead of starting one
             // of its own.
             c.insertText(QStringLiteral("c"));
         },
         R"([{"insert":"abc","attributes":{"bold":true}},{"insert":"\n"}])"},
        {"deleting an embed deletes its operation", R"([{"insert":"a"},{"insert":{"video":"v"}},{"insert":"b\n"}])",
         [&](QTextCursor &c) {
             // The embed fills the single position between 1 and 2. Once it is gone, "a" and "b"
             // are neighbours with equal attributes and are saved as one insert.
             select(c, 1, 2);
             c.removeSelectedText();
         },
         R"([{"insert":"ab\n"}])"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        // The cursor is made only after loading, so it starts out in the finished content, and
        // each case has a document of its own.
        DeltaCodec::load(doc, ops(c.before));
        QTextCursor cursor(&doc);
        c.edit(cursor);
        EXPECT_EQ(DeltaCodec::save(doc).dump(), ops(c.after).dump());
    }
}

TEST(DeltaPaste, PastedHtmlIsCutDownToTheNoteAttributes) {
    struct Case {
        const char *name;
        const char *html;
        const char *expected;
    };
    // The expected operations hold one line feed for each pasted paragraph, heading, item or code
    // line, with none left over from the empty line pasted into. Images in pasted HTML are dropped
    // without a trace, so "x", image, "y" becomes "xy", whereas image embeds in loaded operations
    // are kept.
    const Case cases[] = {
        {"inline styles kept, fonts and classes dropped",
         "<p><b>B</b><i>I</i><u>U</u><s>S</s><span style=\"font-family:Georgia;letter-spacing:3px\" class=\"x\">F</span></p>",
         R"([{"insert":"B","attributes":{"bold":true}},{"insert":"I","attributes":{"italic":true}},{"insert":"U","attributes":{"underline":true}},{"insert":"S","attributes":{"strike":true}},{"insert":"F\n"}])"},
        {"colours, scripts, code and links",
         "<p><span style=\"color:#ff0000;background-color:#ffff00\">c</span><sub>2</sub><sup>3</sup><code>x</code><a href=\"https://a.org\">l</a></p>",
         R"([{"insert":"c","attributes":{"color":"#ff0000","background":"#ffff00"}},{"insert":"2","attributes":{"script":"sub"}},{"insert":"3","attributes":{"script":"super"}},{"insert":"x","attributes":{"code":true}},{"insert":"l","attributes":{"link":"https://a.org"}},{"insert":"\n"}])"},
        {"headings and lists become line attributes, images go",
         "<h2>T</h2><ul><li>a</li></ul><ol><li>b</li></ol><p>x<img src=\"https://tracker.example/p.png\">y</p>",
         R"([{"insert":"T"},{"insert":"\n","attributes":{"header":2}},{"insert":"a"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"b"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"xy\n"}])"},
        {"preformatted text is a code block", "<pre>a\nb</pre>",
         R"([{"insert":"a"},{"insert":"\n","attributes":{"code-block":true}},{"insert":"b"},{"insert":"\n","attributes":{"code-block":true}}])"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        NoteTextEdit edit;
        // Starts from the document an empty operation list gives, which is one empty line, so the
        // paste lands in the same state as in an empty note.
        DeltaCodec::load(*edit.document(), Ops::array());
        QMimeData mime;
        mime.setHtml(QString::fromUtf8(c.html));
        // The mime data goes in directly, so the test does not depend on the system clipboard.
        edit.pasteMime(&mime);
        EXPECT_EQ(DeltaCodec::save(*edit.document()).dump(), ops(c.expected).dump());
    }
}

// A copy taken from the editor must bring back what the HTML cases lose: the unknown "x-mark"
// attribute and the video embed. The header line ends up with its content twice and still one line
// feed, because the paste goes in front of the line's end.
TEST(DeltaPaste, CopyInsideTheEditorKeepsEveryAttribute) {
    NoteTextEdit edit;
    const char *content =
        R"([{"insert":"ab","attributes":{"bold":true,"x-mark":1}},{"insert":{"video":"v"}},{"insert":"c"},{"insert":"\n","attributes":{"header":1}}])";
    DeltaCodec::load(*edit.document(), ops(content));
    edit.selectAll();
    // copyMime hands over an object the caller has to delete, hence the unique_ptr.
    std::unique_ptr<QMimeData> copied(edit.copyMime());
    QTextCursor end(edit.document());
    // After selectAll the editor's cursor still holds the whole text, and pasting would replace
    // it. The new cursor is only a copy until setTextCursor puts it into the editor; then the
    // paste appends.
    end.movePosition(QTextCursor::End);
    edit.setTextCursor(end);
    edit.pasteMime(copied.get());
    EXPECT_EQ(
        DeltaCodec::save(*edit.document()).dump(),
        ops(R"([{"insert":"ab","attributes":{"bold":true,"x-mark":1}},{"insert":{"video":"v"}},{"insert":"c"},{"insert":"ab","attributes":{"bold":true,"x-mark":1}},{"insert":{"video":"v"}},{"insert":"c"},{"insert":"\n","attributes":{"header":1}}])")
            .dump());
}

} // namespace
} // namespace tolvex::test
