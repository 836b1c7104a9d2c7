#include "TermHelpers.h"

#include <gtest/gtest.h>

using namespace tolvex::emu;
using namespace tolvex::emu::test;

TEST(Buffer, CellLayoutOfAWrittenCharacter)
{
    Terminal t;
    feed(t, "\x1b[38;5;196;1ma");
    CellData c;
    t.buffer().screenLine(0).getCellData(0, c);
    EXPECT_EQ(c, (CellData{0x4000000 + 196, 0, 1, 0x400000 + 97}));
}

TEST(Buffer, WideCharacterAtLastColumnWrapsWhole)
{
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

TEST(Buffer, ZeroWidthCharacterNeverAdvances)
{
    Terminal t;
    // e + combining acute, x, zero-width space, y; a mark at column 0 has nothing to join.
    feed(t, "\xcc\x81" "e\xcc\x81x\xe2\x80\x8by\xc2\x85");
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

TEST(Buffer, OverwritingHalfAWideCharacterBlanksTheOtherHalf)
{
    Terminal t;
    feed(t, "\xe4\xb8\xad\xe6\x96\x87\x1b[1;2Hx");
    EXPECT_EQ(row(t, 0), " x\xe6\x96\x87");
}

TEST(Buffer, PendingWrapAndAutoWrapOff)
{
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

TEST(Buffer, VerticalMoveEndsPendingWrap)
{
    Terminal t;
    t.resize(5, 4);
    feed(t, "\r\nabcde\x1b[Ax");
    EXPECT_EQ(row(t, 0), "    x");
    EXPECT_FALSE(t.buffer().screenLine(1).isWrapped);
    feed(t, "\x1b[3dy");
    EXPECT_EQ(row(t, 2), "    y");
    EXPECT_FALSE(t.buffer().screenLine(3).isWrapped);
}

TEST(Buffer, LineFeedAtBottomGrowsScrollBackUpToMaxLines)
{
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

TEST(Buffer, ScrollRegions)
{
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

TEST(Buffer, TextAndWordBoundary)
{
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

TEST(Buffer, EraseDisplayAndScrollBack)
{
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

TEST(Buffer, SaveRestoreCursorClampsToSmallerScreen)
{
    Terminal t;
    feed(t, "\x1b[20;70H\x1b[31m\x1b" "7\x1b[0m");
    t.resize(40, 10);
    feed(t, "\x1b" "8");
    EXPECT_EQ(t.buffer().cursorY(), 9);
    EXPECT_EQ(t.cursor().foreground, CellColor::named(1));
}

TEST(Buffer, ResizeHeight)
{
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

TEST(Buffer, AnchorsFollowScrolling)
{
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
