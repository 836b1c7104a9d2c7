#include "emulator/core/buffer/BufferLine.h"
#include "emulator/core/buffer/BufferRange.h"

#include <gtest/gtest.h>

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
