/*
 * Checks the Markdown rendering, the preview widget, the emoji lookup and the fold levels of
 * headings. Plain GFM samples are compared with what the cmark-gfm program prints for the same
 * input. Emoji shortcodes and images, where the renderer goes its own way, are compared with HTML
 * written out in the tests.
 */
#include "view/desktop/note/markdown/EmojiTable.h"
#include "view/desktop/note/markdown/MarkdownFolding.h"
#include "view/desktop/note/markdown/MarkdownPreview.h"
#include "view/desktop/note/markdown/MarkdownRender.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace tolvex::test {
namespace {

// The reference: the cmark-gfm program with the same extensions and its
// default (safe) options.
QString referenceHtml(const QString &markdown) {
    QProcess p;
    p.start(QStringLiteral("cmark-gfm"),
            {QStringLiteral("-e"), QStringLiteral("table"), QStringLiteral("-e"), QStringLiteral("strikethrough"),
             QStringLiteral("-e"), QStringLiteral("tasklist"), QStringLiteral("-e"), QStringLiteral("autolink")});
    // The marker text takes the place of the HTML, so the comparison in the calling test fails and
    // shows the reason.
    if (!p.waitForStarted(60000)) {
        return QStringLiteral("<cmark-gfm did not start>");
    }
    p.write(markdown.toUtf8());
    // The program needs the end of its input to finish the document; without this the wait below
    // would run into its limit.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Samples must stay free of known emoji shortcodes and of images, since the renderer treats both
// differently from the reference. "10:30:45" is here to show that colons alone do not make a
// shortcode.
const char *const kGfmSamples[] = {
    "# Title\n\nSome *emphasis*, **strong**, `code` and a [link](https://example.org \"t\").\n",
    "| a | b | c |\n|---|:-:|--:|\n| 1 | ~~2~~ | `3` |\n| x | | z |\n",
    "~~struck~~ and ~single~ and ~~not closed\n",
    "- [x] done\n- [ ] todo\n  - [ ] nested\n1. one\n2. two\n",
    "visit https://example.org/path?q=1, www.example.com or a@b.org.\n",
    "```cpp\nint main() { return 0; }\n```\n\n    indented code\n",
    "> quote\n> > nested\n\n---\n\nline one  \nline two\n",
    "<script>alert(1)</script>\n\ninline <b>html</b> stays out\n",
    "Autolink in code `https://x.org` and emphasis _https://y.org_\n",
    "Unicode: 中文, emoji 😀, entities &amp; &copy; &#x1F600;\n",
    "a | b\n--|--\n`|` | \\| escaped\n",
    "Time 10:30:45 and ratio 1:2 are not shortcodes\n",
};

TEST(MarkdownRender, GfmSamplesMatchTheCmarkGfmProgram) {
    // A missing program fails the test rather than skipping it, as nothing could be compared
    // without it.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("cmark-gfm")).isEmpty())
        << "the cmark-gfm program is needed (scripts/install-deps.sh --tests installs it)";
    for (const char *sample : kGfmSamples) {
        SCOPED_TRACE(sample);
        const QString md = QString::fromUtf8(sample);
        EXPECT_EQ(MarkdownRender::toHtml(md).toStdString(), referenceHtml(md).toStdString());
    }
}

TEST(MarkdownRender, EmojiRuleRunsBeforeTheOtherInlineRules) {
    struct Case {
        const char *markdown;
        const char *html;
    };
    // Names are matched with their case, and an unknown one stays as typed. In "a::smile::b" the
    // first colon opens nothing, the second starts ":smile:" and the last remains, giving "a:",
    // the emoji and ":b".
    const Case cases[] = {
        {":smile: :+1: :-1:", "<p>😄 👍 👎</p>\n"},
        {"**:heart:**", "<p><strong>❤️</strong></p>\n"},
        {":nosuchcode: and :Smile: stay", "<p>:nosuchcode: and :Smile: stay</p>\n"},
        {"`:smile:` in code", "<p><code>:smile:</code> in code</p>\n"},
        {"a::smile::b", "<p>a:😄:b</p>\n"},
        // The address is taken before its second colon is reached.
        {"https://example.org/:smile:",
         "<p><a href=\"https://example.org/:smile\">https://example.org/:smile</a>:</p>\n"},
        {"| e |\n|---|\n| :tada: |\n",
         "<table>\n<thead>\n<tr>\n<th>e</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>🎉</td>\n</tr>\n</tbody>\n</table>\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.markdown);
        EXPECT_EQ(MarkdownRender::toHtml(QString::fromUtf8(c.markdown)).toStdString(), std::string(c.html));
    }
}

TEST(MarkdownRender, ImagesBecomeLinksAndNothingIsLoaded) {
    // The alternative text becomes the link text and the title is kept. The second image has no
    // alternative text, so its address is shown instead.
    EXPECT_EQ(MarkdownRender::toHtml(QStringLiteral("![pic](https://x.org/p.png \"t\") ![](https://x.org/q.png)"))
                  .toStdString(),
              std::string("<p><a href=\"https://x.org/p.png\" title=\"t\">pic</a> <a "
                          "href=\"https://x.org/q.png\">https://x.org/q.png</a></p>\n"));
    MarkdownPreview preview;
    preview.resize(400, 300);
    preview.show();
    preview.setMarkdown(
        QStringLiteral("![a](https://x.org/a.png)\n\n<img src=\"https://x.org/b.png\">\n\n[go](https://x.org)"));
    // Lets pending layout and paint events run, so that a request for an image would have been
    // recorded before the list is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(preview.resourcesRequested().isEmpty());
    EXPECT_FALSE(preview.openLinks());
    EXPECT_FALSE(preview.openExternalLinks());
    EXPECT_TRUE(preview.textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST(EmojiTable, GeneratedTableIsSortedAndFindsByName) {
    for (std::size_t i = 1; i < EmojiTable::kCount; ++i) {
        // Comparing string_views orders the names by content rather than by pointer. Strictly less
        // also rules out duplicates.
        ASSERT_LT(std::string_view(EmojiTable::kEntries[i - 1].name), std::string_view(EmojiTable::kEntries[i].name));
    }
    EXPECT_EQ(EmojiTable::find("smile"), "😄");
    EXPECT_EQ(EmojiTable::find("100"), "💯");
    // A mere beginning of a name is no match, and a miss gives an empty result.
    EXPECT_TRUE(EmojiTable::find("smil").empty());
    EXPECT_TRUE(EmojiTable::find("").empty());
}

TEST(MarkdownFolding, HeadingsOpenFoldsToTheNextHeadingOfTheirLevel) {
    using F = MarkdownFolding;
    const QString text = QStringLiteral("intro\n# A\ntext\n## A.1\nmore\n```\n# not a heading\n```\n# B\n#no space");
    // There is one value per line. "# A" has level 0 plus the header flag and the text under it
    // level 1; "## A.1" has 1 plus the flag and its text 2. The three lines of the code fence stay
    // at 2, as a "#" inside it opens nothing. "# B" returns to 0, and "#no space" is ordinary text
    // at 1.
    const QVector<int> expected{
        F::kBase + 0,
        (F::kBase + 0) | F::kHeader,
        F::kBase + 1,
        (F::kBase + 1) | F::kHeader,
        F::kBase + 2,
        F::kBase + 2,
        F::kBase + 2,
        F::kBase + 2,
        (F::kBase + 0) | F::kHeader,
        F::kBase + 1,
    };
    EXPECT_EQ(F::levels(text), expected);
}

} // namespace
} // namespace tolvex::test
