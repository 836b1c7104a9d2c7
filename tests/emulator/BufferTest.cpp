#include "TermHelpers.h"

#include <gtest/gtest.h>

using namespace tolvex::emu;
using namespace tolvex::emu::test;

TEST(Buffer, CellLayoutOfAWrittenCharacter) {
    Terminal t;
    feed(t, "\x1b[38;5;196;1ma");
    CellData c;
    t.buffer().screenLine(0).getCellData(0, c);
    EXPECT_EQ(c, (CellData{0x4000000 + 196, 0, 1, 0x400000 + 97}));
}

TEST(Buffer, WideCharacterAtLastColumnWrapsWhole) {
    Terminal t;
    t.resize(10, 5);
    feed(t, "123456789\xe4\xb8\xad");
    const Buffer &b = t.buffer();
    EXPECT_EQ(row(t, 0), "123456789");
    EXPECT_EQ(b.screenLine(0).getContent(9), 0u) << "the last column stays empty";
    EXPECT_TRUE(b.screenLine(1).isWrapped);
    EXPECT_EQ(b.screenLine(1).getContent(0), CellContent::make(U'中', 2));
    EXPECT_EQ(b.screenLine(1).getContent(1), 0u);
    EXPECT_EQ(b.cursorX(), 2);
    EXPECT_EQ(b.cursorY(), 1);
}

// CJK output comes as runs of wide characters in one chunk: each wraps whole,
// onto the new line, and marks still join the character before them.
TEST(Buffer, RunsOfWideCharactersWrapAndTakeMarksAsSingleOnesDo) {
    struct Case {
        const char *name;
        int width;
        std::string input;
        std::string row0, row1;
        int cursorX, cursorY;
    };
    const Case cases[] = {
        {"a run past the edge", 10, "中文字符中文", "中文字符中", "文", 2, 1},
        {"a wide character at the last column", 9, "ab中文字符", "ab中文字", "符", 2, 1},
        {"a mark inside the run", 10, "中\xcc\x81文", "中\xcc\x81文", "", 4, 0},
        {"narrow non-ASCII between wide ones", 6, "中é文ü字", "中é文ü", "字", 2, 1},
        {"auto-wrap off writes over the last cells", 5, "\x1b[?7l中文字符", "中 符", "", 4, 0},
        {"a run over marked cells drops their marks", 10, "abe\xcc\x81\r中文", "中文", "", 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Terminal t;
        t.resize(c.width, 4);
        feed(t, c.input);
        EXPECT_EQ(row(t, 0), c.row0);
        EXPECT_EQ(row(t, 1), c.row1);
        EXPECT_EQ(t.buffer().screenLine(1).isWrapped, !c.row1.empty());
        EXPECT_EQ(t.buffer().cursorX(), c.cursorX);
        EXPECT_EQ(t.buffer().cursorY(), c.cursorY);
    }
}

// Both cells of each wide character in a run take the pen; the cells after
// the run keep theirs.
TEST(Buffer, RunsOfWideCharactersTakeThePen) {
    Terminal t;
    t.resize(10, 2);
    feed(t, "abcdefg\r\x1b[1;31;44m中文\x1b[m");
    EXPECT_EQ(row(t, 0), "中文efg");
    const BufferLine &l = t.buffer().screenLine(0);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(l.getForeground(x), CellColor::named(1)) << x;
        EXPECT_EQ(l.getBackground(x), CellColor::named(4)) << x;
        EXPECT_EQ(l.getAttributes(x), CellAttr::bold) << x;
    }
    EXPECT_EQ(l.getForeground(4), 0u);
    EXPECT_EQ(l.getBackground(4), 0u);
}

TEST(Buffer, ZeroWidthCharacterNeverAdvances) {
    Terminal t;
    // e + combining acute, x, zero-width space, y; a mark at column 0 has nothing to join.
    feed(t, "\xcc\x81"
            "e\xcc\x81x\xe2\x80\x8by\xc2\x85");
    EXPECT_EQ(row(t, 0), "e\xcc\x81x\xe2\x80\x8by");
    EXPECT_EQ(t.buffer().cursorX(), 3);
    const BufferLine &l = t.buffer().screenLine(0);
    ASSERT_TRUE(l.getCombining(0));
    EXPECT_EQ(*l.getCombining(0), U"\u0301");
    EXPECT_EQ(l.getCombining(2), nullptr) << "C1 controls are not kept";
    // Marks on a wide character stay with its first cell; their number is capped.
    feed(t, "\r\n\xe4\xb8\xad");
    for (int i = 0; i < 20; ++i)
        feed(t, "\xcc\x81");
    EXPECT_EQ(t.buffer().screenLine(1).getCombining(0)->size(), BufferLine::kMaxCombining);
}

TEST(Buffer, OverwritingHalfAWideCharacterBlanksTheOtherHalf) {
    Terminal t;
    feed(t, "\xe4\xb8\xad\xe6\x96\x87\x1b[1;2Hx");
    EXPECT_EQ(row(t, 0), " x\xe6\x96\x87");
}

TEST(Buffer, PendingWrapAndAutoWrapOff) {
    Terminal t;
    t.resize(5, 3);
    feed(t, "abcde");
    EXPECT_EQ(t.buffer().cursorX(), 4);
    EXPECT_EQ(t.buffer().cursorColumn(), 5);
    feed(t, "f");
    EXPECT_EQ(row(t, 1), "f");
    EXPECT_TRUE(t.buffer().screenLine(1).isWrapped);

    Terminal u;
    u.resize(5, 3);
    feed(u, "\x1b[?7labcdefg");
    EXPECT_EQ(row(u, 0), "abcdg") << "auto-wrap off writes over the last column";
    EXPECT_EQ(row(u, 1), "");
    EXPECT_EQ(u.buffer().cursorX(), 4);
}

TEST(Buffer, VerticalMoveEndsPendingWrap) {
    Terminal t;
    t.resize(5, 4);
    feed(t, "\r\nabcde\x1b[Ax");
    EXPECT_EQ(row(t, 0), "    x");
    EXPECT_FALSE(t.buffer().screenLine(1).isWrapped);
    feed(t, "\x1b[3dy");
    EXPECT_EQ(row(t, 2), "    y");
    EXPECT_FALSE(t.buffer().screenLine(3).isWrapped);
}

TEST(Buffer, LineFeedAtBottomGrowsScrollBackUpToMaxLines) {
    Terminal t(30);
    t.resize(10, 10);
    for (int i = 0; i < 25; ++i)
        feed(t, "x\r\n");
    EXPECT_EQ(t.buffer().height(), 26);
    EXPECT_EQ(t.buffer().scrollBack(), 16);
    for (int i = 0; i < 20; ++i)
        feed(t, "y\r\n");
    EXPECT_EQ(t.buffer().height(), 30);
    EXPECT_EQ(t.buffer().lines().absoluteStart(), 16);
}

TEST(Buffer, ScrollRegions) {
    auto numbered = [](Terminal &t) {
        t.resize(10, 15);
        for (int i = 0; i < 15; ++i)
            feed(t, "\x1b[" + std::to_string(i + 1) + ";1H" + std::to_string(i));
    };
    {
        Terminal t;
        numbered(t);
        feed(t, "\x1b[6;11r\x1b[11;1H\n");
        EXPECT_EQ(row(t, 5), "6");
        EXPECT_EQ(row(t, 10), "");
        EXPECT_EQ(row(t, 11), "11");
        EXPECT_EQ(t.buffer().scrollBack(), 0) << "a region below the top discards its top line";
    }
    {
        Terminal t;
        numbered(t);
        feed(t, "\x1b[1;11r\x1b[11;1H\n");
        EXPECT_EQ(t.buffer().scrollBack(), 1);
        EXPECT_EQ(t.buffer().lines()[0].toUtf8(), "0");
        EXPECT_EQ(row(t, 9), "10");
        EXPECT_EQ(row(t, 10), "");
        EXPECT_EQ(row(t, 11), "11");
    }
    {
        Terminal t;
        numbered(t);
        feed(t, "\x1b[6;11r\x1b[9;1H\x1b[3L");
        EXPECT_EQ(row(t, 7), "7");
        for (int r = 8; r <= 10; ++r)
            EXPECT_EQ(row(t, r), "") << r;
        EXPECT_EQ(row(t, 11), "11");
        feed(t, "\x1b[100M");
        EXPECT_EQ(row(t, 7), "7");
        EXPECT_EQ(row(t, 10), "");
        feed(t, "\x1b[6;1H\x1b[2M");
        EXPECT_EQ(row(t, 5), "7");
        EXPECT_EQ(row(t, 11), "11");
    }
    {
        // Below the region a line feed on the last row does not scroll.
        Terminal t;
        numbered(t);
        feed(t, "\x1b[2;5r\x1b[15;1H\nz");
        EXPECT_EQ(row(t, 14), "z4");
        EXPECT_EQ(row(t, 1), "1");
    }
}

TEST(Buffer, TextAndWordBoundary) {
    Terminal t;
    t.resize(10, 4);
    feed(t, "a\x1b[1;6Hb\r\n0123456789ab\r\nfoo/bar.t");
    const Buffer &b = t.buffer();
    EXPECT_EQ(b.getTextUtf8(BufferRangeLine{{0, 0}, {10, 0}}), "a    b");
    EXPECT_EQ(b.getTextUtf8(BufferRangeLine{{0, 1}, {10, 2}}), "0123456789ab");
    // Blanks at a wrap are text of the logical line.
    Terminal u;
    u.resize(6, 3);
    feed(u, "hello world");
    EXPECT_EQ(u.buffer().getTextUtf8(BufferRangeLine{{0, 0}, {6, 1}}), "hello world");
    EXPECT_EQ(u.buffer().getTextUtf8(), "hello world\n");

    auto w = b.getWordBoundary({4, 3});
    ASSERT_TRUE(w);
    EXPECT_EQ(*w, (BufferRangeLine{{4, 3}, {7, 3}}));
    EXPECT_FALSE(b.getWordBoundary({3, 0}));
    EXPECT_FALSE(b.getWordBoundary({0, 99}));
}

// A word ends at exactly these: an empty cell (0), space, . : - \ " * + and /;
// every other character, the apostrophe and the underscore among them, is part
// of the word it stands in.
TEST(Buffer, WordsEndAtExactlyTheListedSeparators) {
    const std::u32string separators = U" .:-\\\"*+/";
    std::u32string others;
    for (char32_t c = 0x21; c < 0x7F; ++c)
        if (separators.find(c) == std::u32string::npos)
            others += c;
    others += U"\u00e9\u00a0\u2014";
    auto wordAtStart = [](std::u32string_view middle) {
        Terminal t;
        t.resize(20, 2);
        t.write(U"ab");
        t.write(middle);
        t.write(U"cd");
        const auto w = t.buffer().getWordBoundary({0, 0});
        return w ? w->end.x : -1;
    };
    for (const char32_t c : separators)
        EXPECT_EQ(wordAtStart(std::u32string(1, c)), 2) << "U+" << std::hex << unsigned(c) << " ends a word";
    for (const char32_t c : others)
        EXPECT_EQ(wordAtStart(std::u32string(1, c)), 5) << "U+" << std::hex << unsigned(c) << " is part of a word";
    // An empty cell (code point 0) ends a word as a blank does.
    EXPECT_EQ(wordAtStart(U"\x1b[C"), 2);
    EXPECT_EQ(Buffer::isWordSeparator(0), true);
}

TEST(Buffer, EraseDisplayAndScrollBack) {
    Terminal t;
    t.resize(10, 3);
    feed(t, "1\r\n2\r\n3\r\n4\r\n5\x1b[44m\x1b[2J");
    EXPECT_EQ(t.buffer().scrollBack(), 0);
    EXPECT_EQ(t.buffer().cursorX(), 0);
    EXPECT_EQ(t.buffer().cursorY(), 0);
    EXPECT_EQ(t.buffer().screenLine(2).getBackground(9), CellColor::named(4));
    feed(t, "\x1b[0m1\r\n2\r\n3\r\n4\x1b[3J");
    EXPECT_EQ(t.buffer().scrollBack(), 0);
    EXPECT_EQ(screen(t), "2\n3\n4");
    feed(t, "\x1b[2;2H\x1b[1J");
    EXPECT_EQ(screen(t), "\n\n4");
}

TEST(Buffer, SaveRestoreCursorClampsToSmallerScreen) {
    Terminal t;
    feed(t, "\x1b[20;70H\x1b[31m\x1b"
            "7\x1b[0m");
    t.resize(40, 10);
    feed(t, "\x1b"
            "8");
    EXPECT_EQ(t.buffer().cursorY(), 9);
    EXPECT_EQ(t.cursor().foreground, CellColor::named(1));
}

TEST(Buffer, ResizeHeight) {
    Terminal t;
    for (int i = 0; i < 123; ++i)
        feed(t, "\r\n");
    ASSERT_EQ(t.buffer().scrollBack(), 100);
    const int y = t.buffer().cursorY();
    t.resize(80, 30);
    EXPECT_EQ(t.buffer().scrollBack(), 94);
    EXPECT_EQ(t.buffer().cursorY(), y + 6);

    Terminal u;
    u.resize(80, 30);
    EXPECT_EQ(u.buffer().height(), 30);
    EXPECT_EQ(u.buffer().cursorY(), 0);
    u.resize(80, 10);
    EXPECT_EQ(u.buffer().height(), 10);
}

TEST(Buffer, AnchorsFollowScrolling) {
    Terminal t(5);
    t.resize(10, 3);
    feed(t, "abc");
    auto a = t.buffer().createAnchor(1, 0);
    EXPECT_EQ(a->toString(), "CellAnchor(1, 0)");
    feed(t, "\r\n\r\n\r\n");
    EXPECT_EQ(a->y(), 0);
    feed(t, "\r\n");
    EXPECT_EQ(a->offset(), (CellOffset{1, 0}));
    feed(t, "\r\n"); // the ring of 5 drops the line
    EXPECT_FALSE(a->attached());
    EXPECT_EQ(a->toString(), "CellAnchor(1, detached)");
    auto b = t.buffer().createAnchorFromOffset({99, 99});
    EXPECT_EQ(b->offset(), (CellOffset{9, 4}));
}

namespace {

// Every word of a line's first `width` cells, its wrap flag and its
// combining marks: all a line must keep between leaving the screen and
// coming back.
struct LineCopy {
    std::vector<std::uint32_t> words;
    bool wrapped;
    std::vector<std::u32string> marks;
    bool operator==(const LineCopy &) const = default;
};

std::ostream &operator<<(std::ostream &os, const LineCopy &c) {
    os << (c.wrapped ? "wrapped" : "not wrapped");
    for (std::size_t x = 0; x < c.marks.size(); ++x) {
        os << " [" << std::hex;
        for (int w = 0; w < 4; ++w)
            os << (w ? "," : "") << c.words[x * 4 + static_cast<std::size_t>(w)];
        os << std::dec << (c.marks[x].empty() ? "" : " +mark") << "]";
    }
    return os;
}

LineCopy copyOf(const BufferLine &l, int width) {
    LineCopy c{{}, l.isWrapped, {}};
    for (int x = 0; x < width; ++x) {
        CellData cell;
        if (x < l.length())
            l.getCellData(x, cell);
        for (std::uint32_t w : {cell.foreground, cell.background, cell.flags, cell.content})
            c.words.push_back(w);
        const std::u32string *m = x < l.length() ? l.getCombining(x) : nullptr;
        c.marks.push_back(m ? *m : U"");
    }
    return c;
}

} // namespace

// A line in the scroll-back keeps only the cells it uses, and comes back onto
// the screen exactly as it left, at full width.
TEST(Buffer, ScrollBackLinesKeepOnlyTheirCellsAndComeBackWhole) {
    struct Row {
        const char *what;
        int keptCells; // cells a scroll-back line stores
    };
    const Row rows[] = {
        {"colours, bold and a wide character", 4},
        {"blanks in a background colour to the end", 20},
        {"a wide character that did not fit", 19},
        {"its wrapped continuation", 2},
        {"a combining mark", 1},
        {"an empty line", 0},
    };
    const std::string text = "\x1b[1;31;44mab\x1b[0m\xe4\xb8\xad\r\n"
                             "tail\x1b[42m\x1b[K\x1b[0m\r\n" +
                             std::string(19, 'x') +
                             "\xe4\xb8\xad\r\n"
                             "e\xcc\x81\r\n";
    struct Return {
        const char *how;
        std::vector<std::pair<int, int>> sizes;
    };
    const Return returns[] = {
        {"taller screen", {{20, 14}}},
        {"wider then narrower, then taller", {{33, 6}, {20, 6}, {20, 14}}},
        {"taller in two steps", {{20, 9}, {20, 14}}},
    };
    for (const Return &r : returns) {
        Terminal t(100);
        t.resize(20, 6);
        feed(t, text);
        std::vector<LineCopy> before;
        for (int i = 0; i < 6; ++i)
            before.push_back(copyOf(t.buffer().screenLine(i), 20));
        const std::string textBefore = t.buffer().getTextUtf8();
        feed(t, std::string(8, '\n'));
        ASSERT_EQ(t.buffer().scrollBack(), 8);
        for (int i = 0; i < 6; ++i) {
            const BufferLine &l = t.buffer().lines()[i];
            EXPECT_EQ(l.length(), rows[i].keptCells) << rows[i].what;
            EXPECT_LT(l.capacity(), BufferLine::capacityFor(20)) << rows[i].what;
            EXPECT_EQ(copyOf(l, 20), before[static_cast<std::size_t>(i)]) << rows[i].what << ", in the scroll-back";
        }
        EXPECT_EQ(t.buffer().getTextUtf8().substr(0, textBefore.size()), textBefore)
            << "the text reads the same from the scroll-back";
        EXPECT_EQ(t.buffer().getWordBoundary({10, 4}), std::nullopt) << "a blank cell is no word";
        EXPECT_EQ(t.buffer().getWordBoundary({1, 1}), (BufferRangeLine{{0, 1}, {4, 1}}));

        for (auto [w, h] : r.sizes)
            t.resize(w, h);
        ASSERT_EQ(t.buffer().scrollBack(), 0) << r.how;
        for (int i = 0; i < 6; ++i) {
            const BufferLine &l = t.buffer().screenLine(i);
            EXPECT_EQ(l.length(), 20) << rows[i].what << ", back by " << r.how;
            EXPECT_EQ(copyOf(l, 20), before[static_cast<std::size_t>(i)]) << rows[i].what << ", back by " << r.how;
        }
        // The lines are whole again: writing to their last column works.
        feed(t, "\x1b[1;20HZ\x1b[2;20HZ");
        EXPECT_EQ(t.buffer().screenLine(0).getCodePoint(19), U'Z');
        EXPECT_EQ(t.buffer().screenLine(1).getCodePoint(19), U'Z');
    }
}

// Short lines at a wide screen: the scroll-back holds a few cells per line,
// not the screen's width.
TEST(Buffer, ScrollBackOfShortLinesStoresFewCells) {
    Terminal t(3000);
    t.resize(200, 50);
    for (int i = 1; i <= 2000; ++i)
        feed(t, std::to_string(i) + "\r\n");
    long cells = 0;
    for (int i = 0; i < t.buffer().scrollBack(); ++i)
        cells += t.buffer().lines()[i].capacity();
    EXPECT_LE(cells, 8L * t.buffer().scrollBack());
    EXPECT_EQ(t.buffer().lines()[0].toUtf8(), "1");
    EXPECT_EQ(t.buffer().lines()[1999].toUtf8(), "2000");
}

// Long lines of text in one colour, as most output is, take about a byte a
// cell in the scroll-back, and read back as written.
TEST(Buffer, ScrollBackOfLongTextLinesStoresAboutAByteACell) {
    Terminal t(3000);
    t.resize(200, 50);
    std::vector<std::string> lines;
    for (int i = 0; i < 2000; ++i) {
        std::string line = "line " + std::to_string(i) + ":";
        while (line.size() < 40u + static_cast<unsigned>(i % 150))
            line += static_cast<char>(' ' + (line.size() * 7 + static_cast<unsigned>(i)) % 95);
        if (line.back() == ' ')
            line.back() = '.';
        lines.push_back(line);
        feed(t, (i % 3 == 0 ? "\x1b[1;33m" : "") + line + "\x1b[0m\r\n");
    }
    long bytes = 0;
    long cells = 0;
    for (int i = 0; i < t.buffer().scrollBack(); ++i) {
        const BufferLine &l = t.buffer().lines()[i];
        bytes += l.capacity() * 16L;
        cells += l.length();
    }
    EXPECT_LE(bytes, cells + 128L * t.buffer().scrollBack());
    for (int i : {0, 3, 1000, 1999}) {
        const BufferLine &l = t.buffer().lines()[i];
        EXPECT_EQ(l.toUtf8(), lines[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(l.getForeground(1), i % 3 == 0 ? CellColor::named(3) : 0u) << i;
        EXPECT_EQ(l.getAttributes(1), i % 3 == 0 ? CellAttr::bold : 0u) << i;
    }
}

// Lines dropped from a full ring are re-used for new lines, and lines going
// into the scroll-back are cut to the cells they use: whatever wrote the
// cells, a line that leaves keeps them all, and a new line shows none of the
// cells its storage held before.
TEST(Buffer, LinesLeavingKeepTheirCellsAndNewLinesShowNoneOfTheFormer) {
    const std::pair<const char *, std::string> writes[] = {
        {"printable text", "hello world"},
        {"line drawing", "\x1b(0qqqxqq\x1b(B"},
        {"a longer line drawing", "\x1b(0lqqqqqqqqqqqqqqk\x1b(B"},
        {"insert mode", "abc\x1b[4hXYZ\x1b[4l"},
        {"wide characters", "\xe4\xb8\xad\xe6\x96\x87"},
        {"inserted blanks", "abcdefgh\x1b[1G\x1b[5@"},
        {"deleted characters", "abcdefgh\x1b[1G\x1b[3P"},
        {"erased in a colour", "ab\x1b[44m\x1b[K\x1b[0m"},
        {"erased in the middle", "abcdefghij\x1b[3G\x1b[4X"},
        {"erased to the end, then written past it", "abcdefghij\x1b[4G\x1b[K\x1b[8Gxy"},
        {"erased from half a wide character", "\xe4\xb8\xad\xe6\x96\x87\x1b[4G\x1b[K"},
        {"erased over a mark", "ae\xcc\x81xy\x1b[2G\x1b[K"},
        {"repeat", "a\x1b[30b"},
        {"combining marks", "e\xcc\x81"},
        {"alignment pattern", "\x1b#8"},
    };
    for (const auto &[what, bytes] : writes) {
        Terminal t(8);
        t.resize(20, 4);
        for (int r = 1; r <= 4; ++r)
            feed(t, "\x1b[" + std::to_string(r) + ";1H" + bytes);
        feed(t, "\x1b[4;1H");
        for (int k = 0; k < 12; ++k) {
            const LineCopy leaving = copyOf(t.buffer().screenLine(0), 20);
            feed(t, "\n");
            const Buffer &b = t.buffer();
            ASSERT_EQ(copyOf(b.lines()[b.scrollBack() - 1], 20), leaving) << what << ", line feed " << k;
            const BufferLine &fresh = b.screenLine(3);
            for (int x = 0; x < fresh.capacity(); ++x) {
                CellData c;
                fresh.getCellData(x, c);
                ASSERT_EQ(c, CellData::empty()) << what << ", line feed " << k << ", cell " << x;
            }
            ASSERT_FALSE(fresh.hasCombining()) << what;
        }
    }
}

// In a full ring every line feed drops the oldest line and re-uses it for the
// new row, while the top row goes into the scroll-back: the two may trade
// storage. Whatever each of them held, the line that leaves keeps its cells
// and the new row shows none of either's.
TEST(Buffer, AFullRingOfWrittenLinesKeepsWhatLeavesAndShowsNoneOfItAgain) {
    const std::string texts[] = {
        "hello world, plain text one byte a cell",
        "\x1b[31mred\x1b[0m, then plain text after the colour",
        std::string(150, 'w'),
        "\xe4\xb8\xad\xe6\x96\x87 wide characters and narrow ones",
        "ab",
        "",
        "\x1b[44mblue background to the end\x1b[K\x1b[0m",
    };
    constexpr int kTexts = static_cast<int>(std::size(texts));
    for (const int stride : {1, 3, 5}) {
        Terminal t(8);
        t.resize(160, 4);
        feed(t, "\x1b[4;1H");
        for (int k = 0; k < 40; ++k) {
            feed(t, texts[(k * stride) % kTexts]);
            const LineCopy leaving = copyOf(t.buffer().screenLine(0), 160);
            feed(t, "\r\n");
            const Buffer &b = t.buffer();
            ASSERT_EQ(copyOf(b.lines()[b.scrollBack() - 1], 160), leaving) << "stride " << stride << ", line " << k;
            const BufferLine &fresh = b.screenLine(3);
            for (int x = 0; x < fresh.capacity(); ++x) {
                CellData c;
                fresh.getCellData(x, c);
                ASSERT_EQ(c, CellData::empty()) << "stride " << stride << ", line " << k << ", cell " << x;
            }
        }
    }
}

// Long lines leave the screen as short ones do, whether their cells are
// copied into smaller storage or stay where they are: the scroll-back line
// keeps every cell up to its last one, nothing after, and the storage that
// the full ring hands to a new line shows none of them.
TEST(Buffer, LinesOfAnyLengthLeaveAFullRingWhole) {
    const struct {
        const char *what;
        std::string text;
        int keptCells;
    } rows[] = {
        {"a third of the width", std::string(33, 'x'), 33},
        {"just over half the storage", std::string(65, 'y'), 65},
        {"most of the width, coloured", "\x1b[1;32m" + std::string(80, 'z') + "\x1b[0m", 80},
        {"the whole width", std::string(100, 'w'), 100},
        {"a wide character last", std::string(70, 'v') + "\xe4\xb8\xad", 72},
        {"a combining mark last", std::string(90, 'u') + "e\xcc\x81", 91},
    };
    for (const auto &row : rows) {
        Terminal t(8);
        t.resize(100, 4);
        for (int r = 1; r <= 4; ++r)
            feed(t, "\x1b[" + std::to_string(r) + ";1H" + row.text);
        feed(t, "\x1b[4;1H");
        for (int k = 0; k < 12; ++k) {
            const LineCopy leaving = copyOf(t.buffer().screenLine(0), 100);
            feed(t, "\n");
            const Buffer &b = t.buffer();
            const BufferLine &kept = b.lines()[b.scrollBack() - 1];
            ASSERT_EQ(kept.length(), k < 4 ? row.keptCells : 0) << row.what << ", line feed " << k;
            ASSERT_EQ(copyOf(kept, 100), leaving) << row.what << ", line feed " << k;
            const BufferLine &fresh = b.screenLine(3);
            for (int x = 0; x < fresh.capacity(); ++x) {
                CellData c;
                fresh.getCellData(x, c);
                ASSERT_EQ(c, CellData::empty()) << row.what << ", line feed " << k << ", cell " << x;
            }
            ASSERT_FALSE(fresh.hasCombining()) << row.what;
        }
    }
}
