#include "core/model/HighlightModel.h"
#include "emulator/core/CursorStyle.h"
#include "emulator/core/Terminal.h"
#include "session/highlight/KeywordHighlighter.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

std::shared_ptr<HighlightModel> ruleModel(const QString &regex, const QString &color) {
    auto r = std::make_shared<HighlightModel>();
    r->regex = regex;
    r->color = color;
    return r;
}

class KeywordHighlighterTest : public ::testing::Test {
protected:
    // A full ring: rows 0 … 199 of scroll-back and screen, one "row N ok" each.
    void SetUp() override {
        terminal.resize(40, 10);
        for (int i = 0; i < kLines; ++i) {
            terminal.write(QStringLiteral("row %1 ok\r\n").arg(i).toStdU32String());
        }
        rules.sync({ruleModel("ok", "#ff0000")});
    }
    // True when the cell shows the rule's colour.
    bool red(int row, int x) const {
        return terminal.buffer().lines().get(row)->getForeground(x) == emu::CellColor::rgb(0xFF, 0, 0);
    }
    int rowOfText(const QString &text) const {
        const auto &lines = terminal.buffer().lines();
        for (int i = 0; i < lines.length(); ++i) {
            if (QString::fromStdU32String(lines.get(i)->getText()) == text) {
                return i;
            }
        }
        return -1;
    }
    std::vector<int> allRows() const {
        std::vector<int> rows;
        for (int i = 0; i < terminal.buffer().height(); ++i) {
            rows.push_back(i);
        }
        return rows;
    }

    static constexpr int kLines = 300;
    emu::Terminal terminal{200};
    KeywordRules rules;
    KeywordHighlighter highlighter;
};

TEST_F(KeywordHighlighterTest, APassScansOnlyTheLinesWrittenSinceTheLastOne) {
    EXPECT_TRUE(highlighter.apply(terminal, rules));
    EXPECT_EQ(highlighter.scannedRows(), allRows()) << "the first pass reads every line";
    const int top = rowOfText("row 150 ok");
    ASSERT_GE(top, 0);
    EXPECT_TRUE(red(top, 8));

    EXPECT_FALSE(highlighter.apply(terminal, rules));
    EXPECT_EQ(highlighter.scannedRows(), std::vector<int>{}) << "nothing written, nothing scanned";

    // The cursor sits on the empty last row: writing there changes that row alone.
    const int last = terminal.buffer().absoluteCursorY();
    terminal.write(U"fresh ok");
    EXPECT_TRUE(highlighter.apply(terminal, rules));
    EXPECT_EQ(highlighter.scannedRows(), std::vector<int>{last});
    EXPECT_TRUE(red(last, 6));

    // Output that scrolls the full ring: the rows move up, only the new ones are read.
    terminal.write(U"\r\nnext ok\r\nthird ok");
    EXPECT_TRUE(highlighter.apply(terminal, rules));
    EXPECT_EQ(highlighter.scannedRows(), (std::vector<int>{last - 1, last}));
    EXPECT_TRUE(red(last - 1, 5));
    EXPECT_TRUE(red(last, 6));
}

TEST_F(KeywordHighlighterTest, GivenTheRowsInViewAPassReadsThoseAndTheRestWhenTheyShow) {
    const int last = terminal.buffer().height() - 1;
    const int top = rowOfText("row 150 ok");
    ASSERT_GE(top, 0);
    std::vector<int> inView;
    for (int y = last - 9; y <= last; ++y) {
        inView.push_back(y);
    }
    EXPECT_TRUE(highlighter.apply(terminal, rules, KeywordHighlighter::Rows{last - 9, last}));
    EXPECT_EQ(highlighter.scannedRows(), inView);
    EXPECT_FALSE(red(top, 8)) << "a row never in view is left as it was";

    // Scrolled back: the rows that come into view are read, those seen before are not.
    EXPECT_TRUE(highlighter.apply(terminal, rules, KeywordHighlighter::Rows{top - 2, top + 2}));
    EXPECT_EQ(highlighter.scannedRows(), (std::vector<int>{top - 2, top - 1, top, top + 1, top + 2}));
    EXPECT_TRUE(red(top, 8));
    EXPECT_FALSE(highlighter.apply(terminal, rules, KeywordHighlighter::Rows{last - 9, last}));
    EXPECT_EQ(highlighter.scannedRows(), std::vector<int>{});

    // Output scrolling the full ring: only the new rows in view are read.
    terminal.write(U"next ok\r\nthird ok");
    EXPECT_TRUE(highlighter.apply(terminal, rules, KeywordHighlighter::Rows{last - 9, last}));
    EXPECT_EQ(highlighter.scannedRows(), (std::vector<int>{last - 1, last}));
    // A row that changed out of view is read once it shows.
    terminal.buffer().lines().get(top)->setCell(0, emu::CursorStyle{}, emu::CellContent::make(U'o', 1));
    EXPECT_FALSE(highlighter.apply(terminal, rules, KeywordHighlighter::Rows{last - 9, last}));
    EXPECT_EQ(highlighter.scannedRows(), std::vector<int>{});
    highlighter.apply(terminal, rules, KeywordHighlighter::Rows{top - 1, top + 1});
    EXPECT_EQ(highlighter.scannedRows(), std::vector<int>{top});
}

TEST_F(KeywordHighlighterTest, ALineRepaintedInItsOwnColoursGetsTheRuleAgain) {
    highlighter.apply(terminal, rules);
    const int row = terminal.buffer().absoluteCursorY() - 1; // "row 299 ok"
    ASSERT_TRUE(red(row, 8));
    // The same text again in the program's colours, as a full-screen program redraws.
    terminal.write(U"\x1b[A\r\x1b[32mrow 299 ok\x1b[0m\r\n");
    ASSERT_FALSE(red(row, 8));
    highlighter.apply(terminal, rules);
    EXPECT_EQ(highlighter.scannedRows(), std::vector<int>{row});
    EXPECT_TRUE(red(row, 8));
}

TEST_F(KeywordHighlighterTest, ChangedRulesCompileOnceAndRescanEveryLine) {
    highlighter.apply(terminal, rules);
    const std::uint64_t compiled = rules.stamp();
    EXPECT_FALSE(rules.sync({ruleModel("ok", "#ff0000")})) << "the same rules are not compiled again";
    EXPECT_EQ(rules.stamp(), compiled);
    highlighter.apply(terminal, rules);
    EXPECT_EQ(highlighter.scannedRows(), std::vector<int>{});

    EXPECT_TRUE(rules.sync({ruleModel("ok", "#ff0000"), ruleModel("row", "#00ff00")}));
    const std::uint64_t recompiled = rules.stamp();
    EXPECT_NE(recompiled, compiled);
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_FALSE(rules.sync({ruleModel("ok", "#ff0000"), ruleModel("row", "#00ff00")}));
    }
    EXPECT_EQ(rules.stamp(), recompiled) << "compiled once for the change";
    highlighter.apply(terminal, rules);
    EXPECT_EQ(highlighter.scannedRows(), allRows()) << "new rules reach every line";
    EXPECT_EQ(terminal.buffer().lines().get(0)->getForeground(0), emu::CellColor::rgb(0, 0xFF, 0));

    // A colour edit is a change too.
    EXPECT_TRUE(rules.sync({ruleModel("ok", "#0000ff"), ruleModel("row", "#00ff00")}));
}

TEST_F(KeywordHighlighterTest, OnlyUsableRulesAreCompiledInListOrder) {
    KeywordRules set;
    set.sync({ruleModel("a", "zz12"), ruleModel("(", "#fff"), ruleModel("b", "8011AA22"), ruleModel("c", "0c0"),
              ruleModel("", "#123456"), ruleModel("d", "#12345")});
    std::vector<std::pair<QString, std::uint32_t>> got;
    for (const auto &r : set.rules()) {
        got.emplace_back(r.pattern, r.foreground);
        EXPECT_EQ(r.background, 0u);
    }
    EXPECT_EQ(got, (std::vector<std::pair<QString, std::uint32_t>>{{"b", 0xFF11AA22}, {"c", 0xFF00CC00}}))
        << "an alpha is written opaque";
}

TEST_F(KeywordHighlighterTest, EachBufferKeepsItsOwnRecord) {
    highlighter.apply(terminal, rules);
    terminal.write(U"\x1b[?1049h"); // the alternate screen
    terminal.write(U"alt ok");
    highlighter.apply(terminal, rules);
    EXPECT_EQ(highlighter.scannedRows(), allRows()) << "the alternate buffer is new to the highlighter";
    const int row = rowOfText("alt ok");
    ASSERT_GE(row, 0);
    EXPECT_TRUE(red(row, 4));
    terminal.write(U"\x1b[?1049l");
    highlighter.apply(terminal, rules);
    EXPECT_EQ(highlighter.scannedRows(), std::vector<int>{}) << "the main buffer is as the last pass left it";
}

} // namespace
} // namespace tolvex
