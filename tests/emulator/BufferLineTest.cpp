#include "emulator/core/buffer/BufferLine.h"
#include "emulator/core/buffer/BufferRange.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace tolvex::emu;

namespace {
void put(BufferLine &l, int x, char32_t cp, int w = 1) {
    l.setCell(x, CursorStyle{}, CellContent::make(cp, static_cast<std::uint32_t>(w)));
}
void putText(BufferLine &l, int x, std::u32string_view s) {
    for (char32_t c : s)
        put(l, x++, c);
}
} // namespace

TEST(BufferLine, CapacitySteps) {
    const std::pair<int, int> cases[] = {{1, 64},    {64, 64},   {65, 128},  {128, 128}, {200, 256},
                                         {255, 256}, {256, 256}, {257, 288}, {300, 320}};
    for (auto [len, cap] : cases)
        EXPECT_EQ(BufferLine(len).capacity(), cap) << len;
}

TEST(BufferLine, GrowingShowsEmptyCellsNotFormerText) {
    BufferLine l(10);
    putText(l, 0, U"abcdefghij");
    l.resize(4);
    l.resize(10);
    EXPECT_EQ(l.getText(), U"abcd");
    EXPECT_EQ(l.getContent(7), 0u);
}

TEST(BufferLine, EraseInsertRemoveAroundWideCharacters) {
    CursorStyle red;
    red.background = CellColor::named(1);
    BufferLine l(8);
    putText(l, 0, U"ab");
    put(l, 2, U'中', 2);
    putText(l, 4, U"cd");
    l.eraseRange(3, 4, red); // second half: the wide character goes too
    EXPECT_EQ(l.getText(), U"ab  cd");
    EXPECT_EQ(l.getBackground(2), red.background);

    BufferLine m(6);
    putText(m, 0, U"abcd");
    put(m, 4, U'中', 2);
    m.insertCells(1, 1, red); // pushes the wide character into the last cell: erased
    EXPECT_EQ(m.getText(), U"a bcd");
    m.removeCells(0, 2, CursorStyle{});
    EXPECT_EQ(m.getText(), U"bcd");
    m.removeCells(1, 100, CursorStyle{}); // count clamped to the line
    EXPECT_EQ(m.getText(), U"b");
}

TEST(BufferLine, AnchorsFollowCellEdits) {
    BufferLine l(10);
    putText(l, 0, U"0123456789");
    auto a = l.createAnchor(5);
    auto b = l.createAnchor(8);
    l.insertCells(2, 2, CursorStyle{});
    EXPECT_EQ(a->x, 7);
    EXPECT_EQ(b->line(), nullptr) << "pushed past the end: disposed";
    l.removeCells(7, 1, CursorStyle{}); // a sits in the removed cell
    EXPECT_EQ(a->line(), nullptr);
    auto c = l.createAnchor(9);
    l.resize(5);
    EXPECT_EQ(c->x, 5);
    EXPECT_EQ(l.anchors().size(), 1u);
    c.reset(); // destroying disposes
    EXPECT_TRUE(l.anchors().empty());
}

TEST(BufferLine, TextFillsGapsAndTrims) {
    BufferLine l(20);
    put(l, 0, U'a');
    put(l, 5, U'b');
    EXPECT_EQ(l.getText(), U"a    b");
    put(l, 7, U'中', 2);
    EXPECT_EQ(l.getText(), U"a    b 中");
    EXPECT_EQ(l.getText(0, 8), U"a    b") << "a wide character cut by the end is left out";
    EXPECT_EQ(l.getText(6, 20, false), std::u32string(U" 中") + std::u32string(11, U' '));
    EXPECT_EQ(l.getTrimmedLength(), 9);
    EXPECT_EQ(l.getTrimmedLength(6), 6);
}

TEST(BufferLine, CopyFromAndCellData) {
    BufferLine src(10), dst(4);
    CursorStyle pen;
    pen.foreground = CellColor::palette(196);
    pen.attrs = CellAttr::bold;
    src.setCell(3, pen, CellContent::make(U'x', 1));
    dst.copyFrom(src, 3, 2, 3);
    EXPECT_EQ(dst.length(), 5);
    CellData c;
    dst.getCellData(2, c);
    EXPECT_EQ(c, (CellData{0x4000000 + 196, 0, 1, 0x400000 + 'x'}));
    EXPECT_EQ(c.toString(), "CellData{foreground: 67109060, background: 0, flags: 1, content: 4194424}");
    EXPECT_EQ(c.getHash(), (CellData{0x4000000 + 196, 0, 1, 0x400000 + 'x'}).getHash());
    EXPECT_NE(c.getHash(), CellData::empty().getHash());
    EXPECT_LT(c.getHash(), 1u << 29);
}

TEST(BufferRange, SegmentsAndMerge) {
    BufferRangeLine r{{5, 3}, {2, 1}};
    EXPECT_FALSE(r.isNormalized());
    auto segs = r.toSegments();
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_EQ(segs[0].toString(), "Segment(1, 2 -> end)");
    EXPECT_EQ(segs[1].toString(), "Segment(2, start -> end)");
    EXPECT_EQ(segs[2].toString(), "Segment(3, start -> 5)");
    BufferRangeLine m = BufferRangeLine{{0, 2}, {4, 2}}.merge({{3, 1}, {1, 2}});
    EXPECT_EQ(m.toString(), "Line Range(CellOffset(3, 1), CellOffset(4, 2))");
}

TEST(BufferLine, CombiningMarksFollowTheirCells) {
    BufferLine l(8);
    putText(l, 0, U"abcdef");
    l.addCombining(1, 0x301);
    l.addCombining(4, 0x302);
    l.insertCells(0, 2, CursorStyle{});
    EXPECT_EQ(l.getText(), U"  ab\u0301cde\u0302f");
    l.removeCells(0, 3, CursorStyle{});
    EXPECT_EQ(l.getText(), U"b\u0301cde\u0302f");
    l.removeCells(0, 1, CursorStyle{});
    EXPECT_EQ(l.getText(), U"cde\u0302f") << "a removed cell takes its marks along";
    BufferLine m(4);
    m.copyFrom(l, 1, 0, 3);
    EXPECT_EQ(m.getText(), U"de\u0302f");
    put(l, 2, U'x');
    EXPECT_EQ(l.getText(), U"cdxf") << "a new character starts without marks";
    l.addCombining(3, 0x303);
    l.resize(3);
    l.resize(4);
    EXPECT_EQ(l.getCombining(3), nullptr);
}

namespace {

CursorStyle penOf(std::uint32_t fg, std::uint32_t bg, std::uint32_t attrs) {
    CursorStyle p;
    p.foreground = fg;
    p.background = bg;
    p.attrs = attrs;
    return p;
}

const CursorStyle kGreenBold = penOf(CellColor::named(2), 0, CellAttr::bold);
const CursorStyle kOnBlue = penOf(0, CellColor::named(4), 0);

// Every way a reader sees a line: its cells, marks, text and lengths.
void expectSameLine(const BufferLine &got, const BufferLine &want, const std::string &what) {
    ASSERT_EQ(got.length(), want.length()) << what;
    std::vector<std::uint32_t> gotScratch, wantScratch;
    const std::uint32_t *gotWords = got.cellWords(gotScratch);
    const std::uint32_t *wantWords = want.cellWords(wantScratch);
    for (int x = 0; x < want.length(); ++x) {
        CellData g, w;
        got.getCellData(x, g);
        want.getCellData(x, w);
        ASSERT_EQ(g, w) << what << ", cell " << x;
        ASSERT_EQ(got.getForeground(x), w.foreground) << what << ", cell " << x;
        ASSERT_EQ(got.getBackground(x), w.background) << what << ", cell " << x;
        ASSERT_EQ(got.getAttributes(x), w.flags) << what << ", cell " << x;
        ASSERT_EQ(got.getContent(x), w.content) << what << ", cell " << x;
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(gotWords[x * 4 + k], wantWords[x * 4 + k]) << what << ", cell " << x << ", word " << k;
        const std::u32string *gm = got.getCombining(x);
        const std::u32string *wm = want.getCombining(x);
        ASSERT_EQ(gm ? *gm : U"", wm ? *wm : U"") << what << ", cell " << x;
    }
    EXPECT_EQ(got.getText(), want.getText()) << what;
    EXPECT_EQ(got.getText(0, -1, false), want.getText(0, -1, false)) << what;
    EXPECT_EQ(got.getTrimmedLength(), want.getTrimmedLength()) << what;
    EXPECT_EQ(got.getTrimmedLength(7), want.getTrimmedLength(7)) << what;
    EXPECT_EQ(got.usedCells(), want.usedCells()) << what;
}

} // namespace

// A line that leaves the screen holding printable ASCII in one pen is stored
// in about a byte a cell. Whatever it held, it reads as it did before, and
// every change to it afterwards gives what the same change gives to a line
// that was never stored so.
TEST(BufferLine, AStoredScrollBackLineReadsAndChangesAsItsCellsDid) {
    struct Row {
        const char *what;
        std::function<void(BufferLine &)> write;
        bool small; // stored in about a byte a cell
    };
    const auto text = [](int from, std::string_view s, const CursorStyle &pen) {
        return [=](BufferLine &l) {
            for (std::size_t i = 0; i < s.size(); ++i)
                l.setCell(from + static_cast<int>(i), pen, CellContent::make(static_cast<unsigned char>(s[i]), 1));
        };
    };
    const std::string letters = "The quick brown fox jumps over the lazy dog~";
    const Row rows[] = {
        {"letters", text(0, letters, {}), true},
        {"letters in one colour, bold", text(0, letters, kGreenBold), true},
        {"written as a run of text",
         [&](BufferLine &l) {
             std::uint32_t *w = l.wordsForText(kOnBlue);
             for (std::size_t i = 0; i < letters.size(); ++i, w += 4) {
                 w[0] = kOnBlue.foreground;
                 w[1] = kOnBlue.background;
                 w[2] = kOnBlue.attrs;
                 w[3] = CellContent::make(static_cast<char32_t>(letters[i]), 1);
             }
             l.noteWritten(static_cast<int>(letters.size()));
         },
         true},
        {"words with unwritten cells between, in a colour",
         [&](BufferLine &l) {
             text(0, "alpha", kOnBlue)(l);
             text(9, "beta gamma delta", kOnBlue)(l);
             text(30, "z", kOnBlue)(l);
         },
         true},
        {"a combining mark",
         [&](BufferLine &l) {
             text(0, letters, {})(l);
             l.addCombining(4, U'\u0301');
         },
         true},
        {"two pens",
         [&](BufferLine &l) {
             text(0, "0123456789abcdef", {})(l);
             text(16, "ghijklmnop", kGreenBold)(l);
         },
         false},
        {"a wide character",
         [&](BufferLine &l) {
             text(0, letters, {})(l);
             l.setCell(20, {}, CellContent::make(U'中', 2));
             l.setCell(21, {}, 0);
         },
         false},
        {"a letter past 0x7F", [&](BufferLine &l) { text(0, letters + "\xe9", {})(l); }, false},
        {"erased in a colour",
         [&](BufferLine &l) {
             text(0, letters, kOnBlue)(l);
             l.eraseRange(10, 12, kOnBlue);
         },
         false},
        {"coloured through its words",
         [&](BufferLine &l) {
             text(0, letters, {})(l);
             l.words()[4 * 4] = CellColor::named(1);
         },
         false},
    };
    using Change = std::function<void(BufferLine &)>;
    const std::pair<const char *, Change> changes[] = {
        {"resized to the screen", [](BufferLine &l) { l.resize(60); }},
        {"resized to its length", [](BufferLine &l) { l.resize(l.length()); }},
        {"a cell in another pen", [](BufferLine &l) { l.setCell(2, kOnBlue, CellContent::make(U'Q', 1)); }},
        {"a cell in the default pen", [](BufferLine &l) { l.setCell(3, {}, CellContent::make(U'Q', 1)); }},
        {"a cell data",
         [](BufferLine &l) {
             l.setCellData(1, CellData{0, 0, 0, CellContent::make(U'R', 1)});
         }},
        {"erased", [](BufferLine &l) { l.eraseRange(1, 4, {}); }},
        {"blanks inserted", [](BufferLine &l) { l.insertCells(1, 3, kGreenBold); }},
        {"cells deleted", [](BufferLine &l) { l.removeCells(1, 3, {}); }},
        {"coloured through its words", [](BufferLine &l) { l.words()[5 * 4 + 1] = CellColor::named(3); }},
        {"a mark added", [](BufferLine &l) { l.addCombining(6, U'\u0308'); }},
        {"re-used", [](BufferLine &l) { l.reuse(30); }},
    };
    for (const Row &row : rows) {
        CellStoragePool pool;
        BufferLine stored(60, pool);
        row.write(stored);
        const int used = stored.usedCells();
        BufferLine same(used); // the same cells, never stored
        row.write(same);
        stored.compact(pool);
        expectSameLine(stored, same, std::string(row.what) + ", stored");
        if (row.small) {
            EXPECT_LE(stored.capacity() * 16, (used + 127) / 128 * 128) << row.what;
        }
        BufferLine copied(60);
        copied.copyFrom(stored, 2, 1, used);
        BufferLine copiedSame(60);
        copiedSame.copyFrom(same, 2, 1, used);
        expectSameLine(copied, copiedSame, std::string(row.what) + ", copied out");

        for (const auto &[how, change] : changes) {
            const std::string what = std::string(row.what) + ", " + how;
            CellStoragePool pool2;
            BufferLine a(60, pool2);
            row.write(a);
            a.compact(pool2);
            BufferLine b(used);
            row.write(b);
            const std::uint64_t before = a.revision();
            change(a);
            change(b);
            EXPECT_NE(a.revision(), before) << what;
            expectSameLine(a, b, what);
            // And stored once more.
            a.compact(pool2);
            b.compact(pool2);
            expectSameLine(a, b, what + ", stored again");
        }
    }
}

// Storage from the pool may hold a former line's cells; a line stored in it
// and then re-used shows none of them.
TEST(BufferLine, ALineStoredInUsedStorageShowsNoneOfItsFormerCells) {
    CellStoragePool pool;
    CellStorage former{std::make_unique<std::uint32_t[]>(8 * 4), 8, 8};
    std::fill_n(former.words.get(), 8 * 4, 0xABABABABu);
    pool.give(std::move(former));
    BufferLine l(60, pool);
    putText(l, 0, U"stored in a few bytes, then re-used");
    l.compact(pool);
    ASSERT_LE(l.capacity(), 8);
    l.reuse(8);
    for (int x = 0; x < 8; ++x) {
        CellData c;
        l.getCellData(x, c);
        EXPECT_EQ(c, CellData::empty()) << "cell " << x;
    }
}
