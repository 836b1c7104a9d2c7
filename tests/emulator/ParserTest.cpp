/*
 * Feeds escape sequences to a Terminal and checks what they leave behind: the rendered rows, the
 * cursor, the pen, the modes and the replies. Input goes in through feed, either whole or cut into
 * pieces, because the parser keeps its state between writes and must give the same result for
 * both. Tables of cases drive much of the checking, mostly with a fresh Terminal per case so that
 * no state leaks between rows. For functions whose effect shows only later, such as margins or tab
 * stops, a probe is written afterwards and the screen is compared with that of an untouched
 * terminal.
 */
#include "TermHelpers.h"
#include "emulator/input/InputTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tolvex::emu;
using namespace tolvex::emu::test;

namespace {

// One input and the screen it must leave on a 20 by 6 terminal. The name becomes part of the
// test's name, so it must be unique in the suite and made of letters, digits and underscores only.
struct ScreenCase {
    const char *name;
    std::string input;
    // Trailing blanks and empty rows at the bottom are left out, so "ab" alone describes a screen
    // whose other five rows are empty. Blank rows above the text do count: text on the fifth row
    // starts after four "\n".
    std::string screen; // rows joined by "\n"
    // Both cursor fields count from 0, while the sequences count from 1: CUP 5;10 followed by one
    // character ends at column 10, row 4. With a wrap pending after the 20th character the column
    // is still 19.
    int cursorX;
    int cursorY;
};

class ParserScreen : public ::testing::TestWithParam<ScreenCase> {};

} // namespace

TEST_P(ParserScreen, Renders) {
    const ScreenCase &c = GetParam();
    Terminal t;
    // The size must be set before the input, since the expected wraps, clamps and scrolls are
    // worked out for it: CUP 999;999 lands on column 19, row 5.
    t.resize(20, 6);
    feed(t, c.input);
    EXPECT_EQ(screen(t), c.screen);
    // The buffer is asked for after the input, because a case may have entered or left the
    // alternate buffer on the way.
    EXPECT_EQ(t.buffer().cursorX(), c.cursorX);
    EXPECT_EQ(t.buffer().cursorY(), c.cursorY);
}

// A literal is split after an escape like "\x07" when a hex digit follows, since \x takes every
// hex digit it finds and "\x07b" would be one character. CursorMoves shows how to read a case: CUP
// 3;5 gives column 4, row 2; A goes up to row 1; 2C moves to column 6; 0D counts as 1 and goes
// back to 5, where x is printed. E then starts row 2 for y, and 2F goes up two rows to column 0
// for z, leaving the cursor at 1,0.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ParserScreen,
    ::testing::Values(
        ScreenCase{"UnknownEscDropsPair", "a\x1bZb", "ab", 2, 0},
        ScreenCase{"EscEscDropsPair", "a\x1b\x1b[b", "a[b", 3, 0},
        ScreenCase{"LoneEscAtEndPrintsNothing", "ab\x1b", "ab", 2, 0},
        ScreenCase{"CupEmptyRowIsTheFirst", "\x1b[3;3H\x1b[;5Hx", "    x", 5, 0},
        ScreenCase{"CupOneParamHomes", "\x1b[3;3H\x1b[5Hx", "x", 1, 0},
        ScreenCase{"CupRowCol", "\x1b[5;10Hx", "\n\n\n\n         x", 10, 4},
        ScreenCase{"CupClamped", "\x1b[999;999Hx", "\n\n\n\n\n                   x", 19, 5},
        ScreenCase{"IntermediateHasNoEffect", "a\x1b[2 qb", "ab", 2, 0},
        ScreenCase{"IntermediateNotDispatchedAsPlain", "abc\x1b[1 @d", "abcd", 4, 0},
        ScreenCase{"C0IgnoredOutsideSequences",
                   "a\x01\x02\x03\x04\x05\x06\x10\x1a\x1c\x1f\x7f"
                   "b",
                   "ab", 2, 0},
        ScreenCase{"C1Printed",
                   "a\xc2\x85"
                   "b",
                   "ab", 2, 0},
        ScreenCase{"OscBelIgnored",
                   "a\x1b]0;title\x07"
                   "b",
                   "ab", 2, 0},
        ScreenCase{"OscStIgnored", "a\x1b]2;t\x1b\\b", "ab", 2, 0},
        ScreenCase{"DcsConsumed", "a\x1bP1$r0m\x1b\\b", "ab", 2, 0},
        ScreenCase{"CanAbortsCsi",
                   "a\x1b[31\x18"
                   "b",
                   "ab", 2, 0},
        ScreenCase{"SubAbortsOsc",
                   "a\x1b]0;x\x1a"
                   "b",
                   "ab", 2, 0},
        ScreenCase{"EscInsideCsiStartsNewSequence", "a\x1b[12\x1b[Cb", "a b", 3, 0},
        ScreenCase{"CursorMoves", "\x1b[3;5H\x1b[A\x1b[2C\x1b[0Dx\x1b[Ey\x1b[2Fz", "z\n     x\ny", 1, 0},
        ScreenCase{"HugeMoveCountsClamp", "\x1b[99999999999999999999Cx\x1b[99999999999999999999Dy",
                   "y                  x", 1, 0},
        ScreenCase{"ChaVpa", "\x1b[5G\x1b[3dx\x1b[0Gy", "\n\ny   x", 1, 2},
        ScreenCase{"EraseLine", "abcdef\x1b[3G\x1b[K\r\nabcdef\x1b[3G\x1b[1K\r\nabcdef\x1b[2K", "ab\n   def", 6, 2},
        ScreenCase{"EraseLineBadModeNothing", "abc\x1b[9K\x1b[1;2K", "abc", 3, 0},
        ScreenCase{"InsertDeleteEraseChars", "abcdef\x1b[2G\x1b[2@\r\nabcdef\x1b[2G\x1b[2P\r\nabcdef\x1b[2G\x1b[2X",
                   "a  bcdef\nadef\na  def", 1, 2},
        ScreenCase{"ScrollUpDown", "1\r\n2\r\n3\x1b[S", "2\n3", 1, 2},
        ScreenCase{"ScrollDown", "1\r\n2\x1b[2T", "\n\n1\n2", 1, 1},
        ScreenCase{"NextLineIndexReverse",
                   "a\x1b"
                   "Eb\x1b"
                   "Dc\x1bMd",
                   "a\nb d\n c", 3, 1},
        ScreenCase{"ReverseIndexAtTopScrolls", "a\x1bMb", " b\na", 2, 0},
        ScreenCase{"BackspaceStopsAtZero", "\b\bab\bc", "ac", 2, 0},
        ScreenCase{"MarginsOneParam", "\x1b[3r1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7", "1\n2\n4\n5\n6\n7", 1, 5},
        ScreenCase{"OriginMode", "\x1b[3;5r\x1b[?6h\x1b[1;1Hx\x1b[9;1Hy", "\n\nx\n\ny", 1, 4},
        ScreenCase{"LineFeedMode", "\x1b[20hab\ncd", "ab\ncd", 2, 1},
        ScreenCase{"TabWithoutStopStaysOnLastColumn", "abcdefghijklmnopq\tx", "abcdefghijklmnopq  x", 19, 0},
        ScreenCase{"TabWithoutStopThenTabStays", "\x1b[1;19H\t\tx", "                   x", 19, 0},
        ScreenCase{"TabAtPendingWrapKeepsIt", "abcdefghijklmnopqrst\tx", "abcdefghijklmnopqrst\nx", 1, 1},
        ScreenCase{"AutoWrapOffOverwritesLastColumn", "\x1b[?7l\x1b[1;18Habcdefg", "                 abg", 19, 0},
        ScreenCase{"AutoWrapOffWideAtEdge", "\x1b[?7l\x1b[1;19Hab\xe4\xb8\xad", "                  \xe4\xb8\xad", 19,
                   0},
        ScreenCase{"AutoWrapOffThenOn", "\x1b[?7labcdefghijklmnopqrstuv\x1b[?7hXY", "abcdefghijklmnopqrsv\nXY", 2, 1},
        ScreenCase{"InsertModeShiftsRight", "ABCDEFGHIJ\x1b[1;2H\x1b[4h*", "A*BCDEFGHIJ", 2, 0},
        ScreenCase{"InsertModePushesOffEdge", "abcdefghijklmnopqrst\x1b[1;3H\x1b[4hXY\xe4\xb8\xad",
                   "abXY\xe4\xb8\xad"
                   "cdefghijklmnop",
                   6, 0},
        ScreenCase{"InsertModeOffReplaces", "ABCDEF\x1b[4h\x1b[1;2H*\x1b[4l+", "A*+CDEF", 3, 0},
        ScreenCase{"EscHashConsumed", "x\x1b#3y\x1b#4z\x1b#5w\x1b#6v", "xyzwv", 5, 0},
        ScreenCase{"EscIntermediatesConsumed", "a\x1b Fb\x1b Gc\x1b%Gd\x1b%@e\x1b*Bf\x1b+Bg\x1b-Ah\x1b.Ai\x1b/Aj",
                   "abcdefghij", 10, 0},
        ScreenCase{"EscTwoIntermediatesConsumed", "a\x1b(%5b\x1b# #8c", "abc", 3, 0},
        ScreenCase{
            "ScreenAlignmentFillsWithE", "abc\x1b[2;3r\x1b[4;5H\x1b#8",
            "EEEEEEEEEEEEEEEEEEEE\nEEEEEEEEEEEEEEEEEEEE\nEEEEEEEEEEEEEEEEEEEE\nEEEEEEEEEEEEEEEEEEEE\nEEEEEEEEEEEEEEEEEEEE\nEEEEEEEEEEEEEEEEEEEE",
            0, 0},
        ScreenCase{
            "ScreenAlignmentResetsMargins", "\x1b[2;3r\x1b#8\x1b[6;1H\nx",
            "EEEEEEEEEEEEEEEEEEEE\nEEEEEEEEEEEEEEEEEEEE\nEEEEEEEEEEEEEEEEEEEE\nEEEEEEEEEEEEEEEEEEEE\nEEEEEEEEEEEEEEEEEEEE\nx",
            1, 5},
        ScreenCase{"DesignateG2AndShiftIn", "\x1b*0\x1bnq\x0fq\x1b+0\x1boq\x1b*B\x1bnq", "\xe2\x94\x80q\xe2\x94\x80q",
                   4, 0},
        ScreenCase{"FullResetClearsScreen",
                   "x\x1b[3;3Hx\x1b"
                   "cy",
                   "y", 1, 0},
        ScreenCase{"FullResetRestoresModes",
                   "\x1b[?7l\x1b[4h\x1b[20h\x1b[2;4r\x1b[?6h\x1b(0\x1b[3g\x1b[5;5Hzz\x1b"
                   "c"
                   "q\tb\x1b[1;2H*\x1b[5;1H0123456789abcdefghijk",
                   "q*      b\n\n\n\n0123456789abcdefghij\nk", 1, 5},
        ScreenCase{"FullResetLeavesAltBuffer",
                   "main\x1b[?1049h\x1b[3;3Halt\x1b"
                   "cx",
                   "x", 1, 0},
        ScreenCase{"MarginsHomeCursor", "abc\x1b[r", "abc", 0, 0},
        ScreenCase{"MarginsHomeToRegionTopInOriginMode", "\x1b[?6h\x1b[5;5H\x1b[3;5rx", "\n\nx", 1, 2},
        ScreenCase{"OriginModeOnHomesToRegionTop", "\x1b[3;5r\x1b[4;4H\x1b[?6hx", "\n\nx", 1, 2},
        ScreenCase{"OriginModeOffHomes", "\x1b[3;5r\x1b[?6h\x1b[2;2H\x1b[?6lx", "x", 1, 0},
        ScreenCase{"BackTab", "\x1b[1;20H\x1b[Za\x1b[2Zb\x1b[9Zc\x1b[Zd", "d       b       a", 1, 0},
        ScreenCase{"BackTabToClearedStops", "\x1b[3g\x1b[1;6H\x1bH\x1b[1;20H\x1b[Zx\x1b[2Zy", "y    x", 1, 0},
        ScreenCase{"ForwardTabCount", "\x1b[2Ia\x1b[9Ib\x1b[1;3H\x1b[0Ic", "        c       a  b", 9, 0},
        ScreenCase{"RelativeColumnAndRow", "ab\x1b[3ax\x1b[2ey\x1b[99a\x1b[99ez",
                   "ab   x\n\n      y\n\n\n                   z", 19, 5},
        ScreenCase{"Mode1047KeepsCursor", "abc\x1b[3;1Hd\x1b[?1047h\x1b[Hx\x1b[?1047lz", "azc\n\nd", 2, 0},
        ScreenCase{"Mode47KeepsCursor", "abc\x1b[?47h\x1b[2;2Hx\x1b[?47lz", "abc\n  z", 3, 1},
        ScreenCase{"Mode1049RestoresCursor", "abc\x1b[3;1Hd\x1b[?1049h\x1b[Hx\x1b[?1049lz", "abc\n\ndz", 2, 2},
        ScreenCase{"Mode1049KeepsPositionInAlt", "abc\x1b[?1049hx", "   x", 4, 0},
        ScreenCase{"Mode1048RestoresCursor", "abc\x1b[?1048h\x1b[3;3Hx\x1b[?1048lz", "abcz\n\n  x", 4, 0},
        ScreenCase{"CursorLeftFromPendingWrap", "abcdefghijklmnopqrst\x1b[Dx", "abcdefghijklmnopqrxt", 19, 0},
        ScreenCase{"BackspaceFromPendingWrap", "abcdefghijklmnopqrst\bx", "abcdefghijklmnopqrxt", 19, 0},
        ScreenCase{"CursorRightFromPendingWrap", "abcdefghijklmnopqrst\x1b[Cx", "abcdefghijklmnopqrsx", 19, 0},
        ScreenCase{"CombiningAfterCupDropped", "abc\x1b[1;2H\xcc\x81X", "aXc", 2, 0},
        ScreenCase{"CombiningAfterReturnDropped", "ab\r\xcc\x81X\n\xcc\x81", "Xb", 1, 1},
        ScreenCase{"CombiningAfterWrapKept", "abcdefghijklmnopqrstu\xcc\x81", "abcdefghijklmnopqrst\nu\xcc\x81", 1, 1},
        ScreenCase{"CombiningAtPendingWrapKept", "abcdefghijklmnopqrst\xcc\x81", "abcdefghijklmnopqrst\xcc\x81", 19, 0},
        ScreenCase{"CursorKeysModeHasNoScreenEffect", "\x1b[?1;3;4;5;12;13;1004;1007hx", "x", 1, 0},
        // A function listed without a private marker does nothing under one.
        ScreenCase{"MarkedCursorMovesHaveNoEffect", "\x1b[?2Cx\x1b[>3;4Hy\x1b[=Bz", "xyz", 3, 0},
        // A ";" before any digit ends an empty first parameter, after a marker
        // too: this is selective erase 0 (below the cursor), not 2.
        ScreenCase{"SeparatorBeforeAnyDigitIsAnEmptyParameter", "abc\r\ndef\x1b[2;2H\x1b[?;2J", "abc\nd", 1, 1},
        ScreenCase{"DecPrivateFourIsNotInsertMode", "ABC\x1b[1;1H\x1b[?4hX", "XBC", 1, 0},
        ScreenCase{"OtherMarkerModeIsNothing", "ABC\x1b[1;1H\x1b[>4hX", "XBC", 1, 0},
        // mc leaves with a mode restore: it must not be taken for margins.
        ScreenCase{"ModeRestoreIsNotMargins", "\x1b[?1001r1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7", "2\n3\n4\n5\n6\n7", 1, 5},
        ScreenCase{"ModeSaveIsNotMargins", "\x1b[2;2H\x1b[?1001sx", "\n x", 2, 1},
        ScreenCase{"AnsiSevenIsNotAutoWrap", "\x1b[7labcdefghijklmnopqrstu", "abcdefghijklmnopqrst\nu", 1, 1},
        ScreenCase{"TwoIntermediatesNotDispatched", "a\x1b[2  Cb\x1b[1 !@c", "abc", 3, 0},
        ScreenCase{"VerticalTabAndFormFeedAreLineFeeds",
                   "a\x0b"
                   "b\x0c"
                   "c",
                   "a\n b\n  c", 3, 2},
        ScreenCase{"ControlInsideEscSequenceActs",
                   "ab\x1b(\x0d"
                   "0q",
                   "\xe2\x94\x80"
                   "b",
                   1, 0}),
    [](const ::testing::TestParamInfo<ScreenCase> &i) { return std::string(i.param.name); });

// The parser has to keep a half-read sequence across writes. The digits "3" and "1" arrive apart
// and must join to 31, which is named colour 1, and not act as two parameters. The same holds for
// a charset designation cut after its intermediate "(".
TEST(Parser, SplitSequencesApplyOnce) {
    Terminal t;
    feed(t, "\x1b[3");
    feed(t, "1");
    // Nothing may be printed while the sequence is still open; an early give-up would show the
    // digits as text.
    EXPECT_EQ(screen(t), "");
    feed(t, "mx");
    EXPECT_EQ(t.buffer().screenLine(0).getForeground(0), CellColor::named(1));
    EXPECT_EQ(row(t, 0), "x");
    feed(t, "\x1b(");
    feed(t, "0q");
    // ESC ( 0 selects the line drawing set, in which q is a horizontal line. The x printed before
    // it stays as it was.
    EXPECT_EQ(row(t, 0), "x\xe2\x94\x80");
}

// Each row gives the whole pen after its sequence, so an attribute set by mistake fails as well as
// a missing one.
TEST(Parser, SgrTable) {
    struct Case {
        const char *seq;
        CursorStyle pen;
    };
    // The order is foreground, background, attributes. A colour of 0 is the default colour.
    auto pen = [](std::uint32_t fg, std::uint32_t bg, std::uint32_t attrs) { return CursorStyle{fg, bg, attrs}; };
    // In 1;;5 the empty middle field is a 0 and wipes the bold, so only blink is left. The bright
    // colours continue the named ones from 8: 93 gives 93 - 90 + 8 = 11 and 104 gives 104 - 100 +
    // 8 = 12. An extended colour uses up its values even when it is rejected: in 38;2;256;0;0;1
    // the three components are skipped and the last 1 is still bold, while the cut-off 38;2;1;2
    // must not turn its leftovers into bold and faint.
    const Case cases[] = {
        {"\x1b[1;;5m", pen(0, 0, CellAttr::blink)},
        {"\x1b[5;m", pen(0, 0, 0)},
        // An empty first parameter is a 0: the pen resets before the 4.
        {"\x1b[1m\x1b[;4m", pen(0, 0, CellAttr::underline)},
        {"\x1b[38;5;196m", pen(CellColor::palette(196), 0, 0)},
        {"\x1b[48;2;10;20;30m", pen(0, CellColor::rgb(10, 20, 30), 0)},
        {"\x1b[38;5m", pen(0, 0, 0)},
        {"\x1b[38m", pen(0, 0, 0)},
        {"\x1b[38;2;1;2m", pen(0, 0, 0)},
        {"\x1b[38;1m", pen(0, 0, CellAttr::bold)},
        {"\x1b[1;2m\x1b[22m", pen(0, 0, CellAttr::bold)},
        {"\x1b[1m\x1b[21m", pen(0, 0, 0)},
        {"\x1b[31;42;93;104m", pen(CellColor::named(11), CellColor::named(12), 0)},
        {"\x1b[31;41m\x1b[39;49m", pen(0, 0, 0)},
        {"\x1b[1;2;3;4;5;7;8;9m", pen(0, 0, 255 & ~0u)},
        {"\x1b[1;2;3;4;5;7;8;9m\x1b[21;22;23;24;25;27;28;29m", pen(0, 0, 0)},
        {"\x1b[6;10;26;50;98;108m", pen(0, 0, 0)},
        // Out-of-range colours are ignored rather than spilling into the kind bits.
        {"\x1b[38;5;256m", pen(0, 0, 0)},
        {"\x1b[38;5;999999999999m", pen(0, 0, 0)},
        {"\x1b[38;2;256;0;0;1m", pen(0, 0, CellAttr::bold)},
        // A private prefix is not rendition.
        {"\x1b[>4;2m", pen(0, 0, 0)},
        {"\x1b[?1m", pen(0, 0, 0)},
    };
    for (const Case &c : cases) {
        Terminal t;
        feed(t, c.seq);
        // The message skips the leading ESC and prints the rest with its special characters
        // escaped.
        EXPECT_EQ(t.cursor(), c.pen) << testing::PrintToString(std::string(c.seq + 1));
    }
}

// Colon sub-parameters belong to the parameter before them: 4:3 is a curly
// underline, not 43 (a yellow background).
TEST(Parser, SgrColonSubParameters) {
    struct Case {
        const char *seq;
        CursorStyle pen;
    };
    auto pen = [](std::uint32_t fg, std::uint32_t bg, std::uint32_t attrs) { return CursorStyle{fg, bg, attrs}; };
    const std::uint32_t u = CellAttr::underline;
    // The direct colour form is told apart by how many values follow the 2. With three, as in
    // 38:2:255:0:0, they are red, green and blue. With four, as in 38:2:0:10:20:30, the first one
    // is passed over and the colour is 10, 20, 30; it may also be empty, as in 38:2::255:0:0. An
    // empty component is 0, so 38:2::255::7 gives 255, 0, 7.
    const Case cases[] = {
        {"\x1b[4:3m", pen(0, 0, u)},
        {"\x1b[4:1m", pen(0, 0, u)},
        {"\x1b[4:2m", pen(0, 0, u)},
        {"\x1b[4:5m", pen(0, 0, u)},
        {"\x1b[4m\x1b[4:0m", pen(0, 0, 0)},
        {"\x1b[4:3;41m", pen(0, CellColor::named(1), u)},
        {"\x1b[38:2::255:0:0m", pen(CellColor::rgb(255, 0, 0), 0, 0)},
        {"\x1b[38:2:255:0:0m", pen(CellColor::rgb(255, 0, 0), 0, 0)},
        {"\x1b[38:2:0:10:20:30m", pen(CellColor::rgb(10, 20, 30), 0, 0)},
        {"\x1b[48:2::1:2:3m", pen(0, CellColor::rgb(1, 2, 3), 0)},
        {"\x1b[48:2:1:2:3m", pen(0, CellColor::rgb(1, 2, 3), 0)},
        {"\x1b[38:2::255::7m", pen(CellColor::rgb(255, 0, 7), 0, 0)},
        {"\x1b[38:5:196m", pen(CellColor::palette(196), 0, 0)},
        {"\x1b[48:5:17m", pen(0, CellColor::palette(17), 0)},
        {"\x1b[38:2::1:2:3;4m", pen(CellColor::rgb(1, 2, 3), 0, u)},
        {"\x1b[1;38:5:9;3m", pen(CellColor::palette(9), 0, CellAttr::bold | CellAttr::italic)},
        // Any other colon form is ignored for its own parameter only.
        {"\x1b[38:5:256;1m", pen(0, 0, CellAttr::bold)},
        {"\x1b[38:2:1:2m", pen(0, 0, 0)},
        {"\x1b[38:2::300:0:0m", pen(0, 0, 0)},
        {"\x1b[38:7:1;1m", pen(0, 0, CellAttr::bold)},
        {"\x1b[38:5m", pen(0, 0, 0)},
        {"\x1b[1:2;3m", pen(0, 0, CellAttr::italic)},
        {"\x1b[31:1m", pen(0, 0, 0)},
        {"\x1b[0:1m\x1b[0m", pen(0, 0, 0)},
    };
    for (const Case &c : cases) {
        Terminal t;
        feed(t, c.seq);
        EXPECT_EQ(t.cursor(), c.pen) << testing::PrintToString(std::string(c.seq + 1));
        // The same, cut after every character.
        Terminal cut;
        // Cutting after each character puts a break at every colon, where the parser must remember
        // that the next digits belong to the same parameter.
        for (const char *p = c.seq; *p; ++p)
            feed(cut, std::string_view(p, 1));
        EXPECT_EQ(cut.cursor(), c.pen) << "cut: " << testing::PrintToString(std::string(c.seq + 1));
    }
    // Other controls read the parameters and pass the sub-parameters by.
    Terminal t;
    // With the 7 and the 1 passed by, this is CUP 3;5: row 2 and column 4 from 0, so four blanks
    // stand before the x. Taken as parameters of their own they would put the cursor on column 7.
    feed(t, "\x1b[3:7;5:1Hx");
    EXPECT_EQ(row(t, 2), "    x");
}

// A rendition read whole in one write and one cut into single characters
// (read by the state machine) leaves the same pen and the same cells.
TEST(Parser, SgrSameWhetherWholeOrCut) {
    struct Case {
        std::string seq;
        CursorStyle pen;
    };
    auto pen = [](std::uint32_t fg, std::uint32_t bg, std::uint32_t attrs) { return CursorStyle{fg, bg, attrs}; };
    const std::uint32_t bold = CellAttr::bold;
    std::string manyFields; // under the length cap: the last field counts
    // 2000 fields of two characters make 4000, which together with the closing "1m" still fits in
    // one sequence. The zeros clear the red set before them, and the bold at the end shows that
    // the last field was read.
    for (int i = 0; i < 2000; ++i)
        manyFields += "0;";
    const Case cases[] = {
        {"\x1b[38;5;196m", pen(CellColor::palette(196), 0, 0)},
        {"\x1b[31;42m", pen(CellColor::named(1), CellColor::named(2), 0)},
        {"\x1b[1m\x1b[m", pen(0, 0, 0)},
        {"\x1b[1;38;5;9;4m", pen(CellColor::palette(9), 0, bold | CellAttr::underline)},
        {"\x1b[48;2;1;2;3;1m", pen(0, CellColor::rgb(1, 2, 3), bold)},
        {"\x1b[1;2;3;4;5;7;8;9;38;5m", pen(0, 0, 255 & ~0u)},
        {"\x1b[38;5;99999999999999999999m", pen(0, 0, 0)},
        {"\x1b[1;38:5:9;3m", pen(CellColor::palette(9), 0, bold | CellAttr::italic)},
        {"\x1b[38:2::1:2:3;1m", pen(CellColor::rgb(1, 2, 3), 0, bold)},
        // Other finals, a private marker or an intermediate: not rendition.
        {"\x1b[1;31n", pen(0, 0, 0)},
        {"\x1b[31;4l", pen(0, 0, 0)},
        {"\x1b[>1m", pen(0, 0, 0)},
        {"\x1b[1 m", pen(0, 0, 0)},
        {"\x1b[31m\x1b[" + manyFields + "1m", pen(0, 0, bold)},
        // Past the cap the sequence is abandoned and the rest is text.
        {"\x1b[" + std::string(4100, ';') + "1m", pen(0, 0, 0)},
    };
    for (const Case &c : cases) {
        // The two letters put the pen into cells, so that the snapshots compare the colours and
        // attributes as drawn and not the pen alone.
        const std::string input = c.seq + "ab";
        Terminal whole;
        feed(whole, input);
        Terminal cut;
        for (char ch : input)
            feed(cut, std::string_view(&ch, 1));
        // Some inputs are thousands of characters long, so the message keeps only the first 40
        // after the ESC.
        const std::string name = testing::PrintToString(input.substr(1, 40));
        EXPECT_EQ(whole.cursor(), c.pen) << name;
        EXPECT_EQ(cut.cursor(), c.pen) << "cut: " << name;
        // The table names no screen. For a sequence that is abandoned, where part of the input is
        // printed as text, it is enough that both ways of feeding print the same.
        EXPECT_EQ(snapshot(whole), snapshot(cut)) << name;
    }
}

TEST(Parser, TabClear) {
    for (const char *seq : {"\x1b[3g"}) {
        Terminal t;
        feed(t, seq);
        feed(t, "\t");
        // With all stops gone the tab runs to the last column, 79 on the default width of 80.
        EXPECT_EQ(t.buffer().cursorColumn(), 79) << seq + 1;
    }
    for (const char *seq : {"\x1b[g", "\x1b[0g"}) {
        Terminal t;
        // Column 9 is column 8 from 0, which is a default tab stop. Once it is cleared, a tab from
        // the start of the line passes it and stops at the next one, 16.
        feed(t, "\x1b[9G");
        feed(t, seq);
        feed(t, "\r\t");
        EXPECT_EQ(t.buffer().cursorX(), 16) << seq + 1;
    }
}

// A program that dies in the middle of a sequence must not swallow the output that follows for
// good. Past kMaxSequenceLength the parser gives the sequence up and goes back to printing.
TEST(Parser, UnterminatedSequencesAreBounded) {
    for (const char *start : {"\x1b]0;", "\x1bP", "\x1b[1;"}) {
        Terminal t;
        std::string s = start;
        // The filler must not end the sequence by itself. An x is data inside an OSC or DCS string
        // but a final byte in a CSI, so the CSI gets digits instead. Ten characters beyond the cap
        // are enough to go over it whatever the start has used up.
        s += std::string(EscapeParser::kMaxSequenceLength + 10, start[1] == '[' ? '1' : 'x');
        feed(t, s);
        feed(t, "\r\nvisible");
        // The row is taken from the cursor because filler left after the give-up may have been
        // printed above. The line break before "visible" gives it a row of its own.
        EXPECT_EQ(row(t, t.buffer().cursorY()), "visible") << start + 1;
    }
    // Below the cap an OSC still holds later output back until its terminator.
    Terminal t;
    feed(t, "\x1b]0;title");
    feed(t, "held");
    EXPECT_EQ(screen(t), "");
    // The BEL ends the string that "held" became part of, so only "shown" appears and the held
    // text is not printed late.
    feed(t, "\x07shown");
    EXPECT_EQ(screen(t), "shown");
}

// 2000 parameters in 4000 characters must still be carried out: an abandoned sequence would leave
// the pen without bold.
TEST(Parser, ManyParametersAreSafe) {
    Terminal t;
    std::string s = "\x1b[";
    for (int i = 0; i < 1999; ++i)
        s += "1;";
    s += "1m";
    feed(t, s);
    EXPECT_EQ(t.cursor().attrs, CellAttr::bold);
}

namespace {

// Feeds the text whole, then cut after every code point, and checks the pen
// both times: a sequence resumed at any point must read the same.
void expectPenWholeAndCut(const std::string &seq, const CursorStyle &pen) {
    Terminal whole;
    feed(whole, seq);
    EXPECT_EQ(whole.cursor(), pen) << testing::PrintToString(seq.substr(1, 60));
    Terminal cut;
    // The text is decoded first and written one code point at a time, so a cut can fall between
    // any two code points but not inside a multi-byte character.
    for (const char32_t c : u32(seq))
        cut.write(std::u32string_view(&c, 1));
    EXPECT_EQ(cut.cursor(), pen) << "cut: " << testing::PrintToString(seq.substr(1, 60));
}

// Gives an empty string when n is 0 or less.
std::string repeated(std::string_view part, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += part;
    return s;
}

} // namespace

// Parameters and sub-parameters are read however many there are: a late one
// still counts, and the one after a long run of sub-parameters is its own.
TEST(Parser, LongParameterListsAreReadWhole) {
    struct Case {
        std::string seq;
        CursorStyle pen;
    };
    // Each row places what matters behind a long list. In "3" followed by sixty ";0" the italic
    // must be gone again, so the zeros after it have to be read. In "4" with a hundred ":1" the
    // following 3 must still count as a parameter of its own. The fifty "1:0" fields are an
    // unknown colon form and set nothing, which leaves only the background.
    const Case cases[] = {
        {"\x1b[" + repeated("0;", 60) + "3m", {0, 0, CellAttr::italic}},
        {"\x1b[3" + repeated(";0", 60) + "m", {0, 0, 0}},
        {"\x1b[" + repeated("0;", 60) + "38;5;9m", {CellColor::palette(9), 0, 0}},
        {"\x1b[" + repeated("0;", 60) + "38:2::1:2:3m", {CellColor::rgb(1, 2, 3), 0, 0}},
        {"\x1b[4" + repeated(":1", 100) + ";3m", {0, 0, CellAttr::underline | CellAttr::italic}},
        {"\x1b[" + repeated("1:0;", 50) + "48:5:17m", {0, CellColor::palette(17), 0}},
    };
    for (const Case &c : cases)
        expectPenWholeAndCut(c.seq, c.pen);
}

// A value too large for a parameter reads as the largest one, never as what
// is left after an overflow (4294967297 is 2^32 + 1, the next 2^64 + 1).
TEST(Parser, ParameterValuesSaturate) {
    struct Case {
        std::string seq;
        CursorStyle pen;
    };
    // Wrapped to 32 bits, both large indices would read as 1 and choose palette colour 1;
    // saturated, they are above 255 and the colour is ignored. The ";1" behind some of the values
    // shows that the list goes on after a rejected one. The rows with many zeros have more digits
    // than a 64-bit number can hold but a small value, so the limit must go by value and not by
    // digit count.
    const Case cases[] = {
        {"\x1b[38;5;4294967297m", {0, 0, 0}},
        {"\x1b[38;5;18446744073709551617m", {0, 0, 0}},
        {"\x1b[4294967327;1m", {0, 0, CellAttr::bold}}, // 2^32 + 31 is not red
        {"\x1b[38:5:4294967297m", {0, 0, 0}},
        {"\x1b[38:5:18446744073709551617;1m", {0, 0, CellAttr::bold}},
        // Leading zeros are no magnitude.
        {"\x1b[38;5;000000000000000000009m", {CellColor::palette(9), 0, 0}},
        {"\x1b[38:5:000000000000000000009m", {CellColor::palette(9), 0, 0}},
        {"\x1b[0000000000000000000031m", {CellColor::named(1), 0, 0}},
    };
    for (const Case &c : cases)
        expectPenWholeAndCut(c.seq, c.pen);
}

// A control sequence of kMaxSequenceLength code points after CSI still acts;
// one code point more abandons it, and that code point goes with it.
TEST(Parser, SequenceLengthCapIsExact) {
    const std::size_t cap = EscapeParser::kMaxSequenceLength;
    // cap - 2 zeros and "1m" make exactly cap code points after the CSI. The zeros are leading
    // ones, so the parameter is still 1.
    const std::string atCap = "\x1b[" + std::string(cap - 2, '0') + "1m" + "x";
    // One zero more makes the m the code point past the cap. It is dropped together with the
    // sequence, and the x after it is the first one printed.
    const std::string pastCap = "\x1b[" + std::string(cap - 1, '0') + "1m" + "x";
    // The marker counts towards the length: "?", cap - 3 zeros and "7l" again make cap.
    const std::string markerAtCap = "\x1b[?" + std::string(cap - 3, '0') + "7l" + "x";
    // A piece of 0 stands for one single write. The two largest sizes cut close to the limit: in
    // atCap a piece of cap ends right after the zeros, so "1m" arrives in the second write, and a
    // piece of cap - 1 leaves one zero for it. The count must therefore go on from one write to
    // the next.
    for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{1000}, cap - 1, cap}) {
        auto run = [piece](const std::string &text) {
            // Held by pointer so that the lambda can hand the terminal back without copying or
            // moving it.
            auto t = std::make_unique<Terminal>();
            if (piece == 0) {
                feed(*t, text);
            } else {
                // The last piece may be shorter, as substr stops at the end of the text.
                for (std::size_t off = 0; off < text.size(); off += piece)
                    feed(*t, std::string_view(text).substr(off, piece));
            }
            return t;
        };
        const auto a = run(atCap);
        EXPECT_EQ(a->cursor().attrs, CellAttr::bold) << "piece " << piece;
        EXPECT_EQ(screen(*a), "x") << "piece " << piece;
        const auto b = run(pastCap);
        EXPECT_EQ(b->cursor().attrs, 0u) << "piece " << piece;
        EXPECT_EQ(screen(*b), "x") << "piece " << piece;
        const auto m = run(markerAtCap);
        EXPECT_FALSE(m->autoWrapMode()) << "piece " << piece;
    }
}

// One terminal reads these in turn: where the sub-parameters of one sequence
// were must not decide which parameters of a later one have any.
TEST(Parser, SubParametersDoNotCarryIntoLaterSequences) {
    struct Step {
        const char *seq;
        CursorStyle pen;
    };
    const std::uint32_t u = CellAttr::underline;
    // The order of the rows matters. The first has sub-parameters on its parameters 0, 1 and 2;
    // the third has plain ones there and a colon form only at 3, so marks left over would spoil
    // bold, faint and italic. The fourth marks 1 to 3, where the fifth has plain parameters at 2
    // and 3. The last has no colon at all.
    const Step steps[] = {
        {"\x1b[4:3;38:5:1;48:2::1:2:3m", {CellColor::palette(1), CellColor::rgb(1, 2, 3), u}},
        {"\x1b[0m", {0, 0, 0}},
        {"\x1b[1;2;3;38:5:9m", {CellColor::palette(9), 0, CellAttr::bold | CellAttr::faint | CellAttr::italic}},
        {"\x1b[0;4:3;38:5:1;48:5:2m", {CellColor::palette(1), CellColor::palette(2), u}},
        {"\x1b[0;4:1;1;3;38:5:9m", {CellColor::palette(9), 0, u | CellAttr::bold | CellAttr::italic}},
        {"\x1b[0;1;4;48;5;7m", {0, CellColor::palette(7), CellAttr::bold | u}},
    };
    // Both terminals live through all the steps, and so do their pens. That is why a step either
    // starts with a 0 or comes after a plain reset.
    Terminal whole;
    Terminal cut;
    for (const Step &s : steps) {
        feed(whole, s.seq);
        EXPECT_EQ(whole.cursor(), s.pen) << testing::PrintToString(std::string(s.seq + 1));
        for (const char *p = s.seq; *p; ++p)
            feed(cut, std::string_view(p, 1));
        EXPECT_EQ(cut.cursor(), s.pen) << "cut: " << testing::PrintToString(std::string(s.seq + 1));
    }
}

namespace {

// What a control function may leave behind, seen from outside: every cell, the
// cursor and the pen, the modes, the replies, and where later output lands
// (margins, tab stops, origin mode) after a probe written at the end.
struct ControlOutcome {
    // Taken before the probe is written, so it shows what the sequence itself did to the text.
    std::vector<std::uint32_t> cells;
    // Taken after the probe, which brings out state that changes no cell by itself.
    std::vector<std::uint32_t> afterProbe;
    std::string modes;
    std::u32string replies;
    // Compares all four members, so two outcomes differ as soon as one of them does.
    bool operator==(const ControlOutcome &) const = default;
};

// Puts the modes into one labelled line, so that a failed comparison shows which one differs. The
// size is included to catch a sequence that resizes the terminal. The buffer in use is not part of
// it; modesAfterScript adds that.
std::string describeModes(const Terminal &t) {
    const InputModes &m = t.inputModes();
    return std::to_string(t.width()) + "x" + std::to_string(t.height()) + " lnm" + std::to_string(m.lineFeedMode) +
           " ckm" + std::to_string(m.appCursorKeys) + " kp" + std::to_string(m.appKeypad) + " bp" +
           std::to_string(m.bracketedPaste) + " mouse" + std::to_string(int(m.mouseMode)) + " report" +
           std::to_string(int(m.mouseReportMode)) + " om" + std::to_string(t.originMode()) + " awm" +
           std::to_string(t.autoWrapMode()) + " irm" + std::to_string(t.insertMode()) + " tcem" +
           std::to_string(t.cursorVisibleMode());
}

// Runs one sequence on a terminal prepared the same way each time, so two outcomes can be compared
// directly. An empty sequence gives the baseline.
ControlOutcome controlOutcome(const std::string &sequence) {
    Terminal t(10);
    t.resize(20, 6);
    std::u32string replies;
    // Connected before anything is fed, so that no reply is missed. The replies to the sequence
    // and to the probe's own cursor report end up in the same string.
    t.onOutput = [&](const std::u32string &s) { replies += s; };
    // Text on every row, the cursor inside it and a coloured pen.
    feed(t, "row0 abcdefghij\r\nrow1 abcdefghij\r\nrow2 abcdefghij\r\nrow3 abcdefghij\r\nrow4 abcdefghij\r\n"
            "row5 abcdefghij\x1b[3;7H\x1b[1;31m");
    feed(t, sequence);
    // The cells and the modes have to be recorded here, since the probe below scrolls and
    // overwrites the screen.
    ControlOutcome o{snapshot(t), {}, describeModes(t), {}};
    // Two line feeds from the bottom row scroll, and show the margins; the tab shows the stops;
    // CUP 1;1 with a P shows origin mode. On an untouched terminal "last" ends at column 4, the
    // tab goes to 8 for the T, and the final report answers row 1, column 2.
    feed(t, "\x1b[6;1H\n\nlast\tT\x1b[1;1HP\x1b[6n");
    o.afterProbe = snapshot(t);
    o.replies = replies;
    return o;
}

} // namespace

// Every final byte, after each private marker and after an intermediate: only
// a function listed under that marker may act, and never the unmarked one of
// the same final (CSI ? 2 J is selective erase, which erases as ED here since
// no cell is protected).
TEST(Parser, MarkedOrIntermediateSequencesNeverFallThroughToTheUnmarkedFunction) {
    struct Form {
        // The name is used in failure messages only; make builds the sequence for a given final
        // byte.
        const char *name;
        std::string (*make)(char32_t final);
    };
    // The parameter is 2 throughout, so that a fall-through would show: as ED or EL it erases
    // everything, and as a cursor movement it goes two cells.
    const Form forms[] = {
        {"?", [](char32_t f) { return std::string("\x1b[?2") + char(f); }},
        {">", [](char32_t f) { return std::string("\x1b[>2") + char(f); }},
        {"=", [](char32_t f) { return std::string("\x1b[=2") + char(f); }},
        {"<", [](char32_t f) { return std::string("\x1b[<2") + char(f); }},
        {"SP", [](char32_t f) { return std::string("\x1b[2 ") + char(f); }},
    };
    // The marked functions, with the unmarked sequence that has the same effect.
    const std::map<std::string, std::string> listed = {
        {"\x1b[?2J", "\x1b[2J"},
        {"\x1b[?2K", "\x1b[2K"},
    };
    const ControlOutcome untouched = controlOutcome("");
    // 0x40 to 0x7E are all the final bytes a control sequence can have: 63 of them in 5 forms, 315
    // sequences.
    for (char32_t final = 0x40; final <= 0x7E; ++final) {
        for (const Form &form : forms) {
            const std::string seq = form.make(final);
            const auto it = listed.find(seq);
            // A listed sequence must match its unmarked counterpart, and one that is not listed
            // must match the baseline. A newly supported marked function therefore has to be
            // entered in the map, or its row fails here.
            const ControlOutcome expected = it == listed.end() ? untouched : controlOutcome(it->second);
            const ControlOutcome actual = controlOutcome(seq);
            const std::string name = std::string("CSI ") + form.name + " " + char(final);
            // Compared member by member instead of as a whole, so that a failure tells whether
            // cells, later output, modes or replies differ.
            EXPECT_EQ(actual.cells, expected.cells) << name;
            EXPECT_EQ(actual.afterProbe, expected.afterProbe) << name;
            EXPECT_EQ(actual.modes, expected.modes) << name;
            EXPECT_EQ(show(actual.replies), show(expected.replies)) << name;
        }
    }
    // The unmarked forms do act, so the probe above can see a fall-through.
    for (const char *plain : {"\x1b[2A", "\x1b[2r", "\x1b[3g", "\x1b[4h", "\x1b[6n", "\x1b[2J", "\x1b[1m\x1b[2m"})
        EXPECT_NE(controlOutcome(plain), untouched) << testing::PrintToString(std::string(plain + 1));
}

// The DEC forms of the status reports get xterm's answers, and only under
// the "?" marker; the cursor report counts from 1 as the plain one does.
TEST(Parser, DecStatusReportsAreAnsweredAsXtermDoes) {
    struct Case {
        const char *query;
        std::u32string reply;
    };
    // A row may hold several queries in a sequence; an empty reply then means that none of them
    // was answered. The "6;1" row shows that a further parameter does not stop the report.
    const Case cases[] = {
        {"\x1b[?6n", U"\x1b[?3;7R"},
        {"\x1b[?6;1n", U"\x1b[?3;7R"},
        {"\x1b[?5n", U"\x1b[?0n"},
        {"\x1b[?15n", U"\x1b[?13n"},
        {"\x1b[?25n", U"\x1b[?20n"},
        {"\x1b[?26n", U"\x1b[?27;1;0;0n"},
        {"\x1b[6n", U"\x1b[3;7R"},
        // Reports not kept here, no parameter, and other markers: nothing.
        {"\x1b[?n\x1b[?2n\x1b[?53n\x1b[?55n\x1b[?62n\x1b[?75n\x1b[?85n", U""},
        {"\x1b[>6n\x1b[=6n\x1b[<6n\x1b[6 n", U""},
    };
    for (const Case &c : cases) {
        Terminal t;
        t.resize(20, 6);
        std::u32string replies;
        t.onOutput = [&](const std::u32string &s) { replies += s; };
        // Row and column differ and neither is 1, so swapped numbers or a count from 0, which
        // would give 2;6, cannot pass.
        feed(t, "\x1b[3;7H");
        feed(t, c.query);
        EXPECT_EQ(show(replies), show(c.reply)) << testing::PrintToString(std::string(c.query + 1));
    }
}

namespace {

// Runs a script on a fresh terminal and returns its modes as one line. Cells and cursor position
// are not in it, so scripts may be compared even if they leave different screens.
std::string modesAfterScript(const std::string &script) {
    Terminal t;
    t.resize(20, 6);
    feed(t, script);
    return describeModes(t) + (t.isUsingAltBuffer() ? " alt" : " main");
}

} // namespace

// XTSAVE and XTRESTORE: each mode kept under its number comes back as it was
// saved; a mouse or report mode number keeps the whole mouse or report mode.
TEST(Parser, PrivateModesAreSavedAndRestored) {
    struct Case {
        const char *name;
        std::string script;
        std::string sameAs; // the modes the script must leave, given as a plain script
    };
    // In "mouse mode kept whole" 1002 is on when 1000 is saved, so restoring 1000 after 1003 was
    // set brings 1002 back. In "a restore keeps nothing back" the value saved as off is restored
    // twice, which shows that a restore does not use it up. After a full reset there is nothing to
    // restore, so the mode set later stays on.
    const Case cases[] = {
        {"cursor keys", "\x1b[?1s\x1b[?1h\x1b[?1r", ""},
        {"cursor keys on", "\x1b[?1h\x1b[?1s\x1b[?1l\x1b[?1r", "\x1b[?1h"},
        {"origin", "\x1b[?6s\x1b[?6h\x1b[?6r", ""},
        {"auto-wrap", "\x1b[?7s\x1b[?7l\x1b[?7r", ""},
        {"cursor visible", "\x1b[?25s\x1b[?25l\x1b[?25r", ""},
        {"keypad", "\x1b[?66s\x1b[?66h\x1b[?66r", ""},
        {"bracketed paste", "\x1b[?2004h\x1b[?2004s\x1b[?2004l\x1b[?2004r", "\x1b[?2004h"},
        {"alternate buffer 47", "\x1b[?47s\x1b[?47h\x1b[?47r", ""},
        {"alternate buffer 1047", "\x1b[?1047h\x1b[?1047s\x1b[?1047l\x1b[?1047r", "\x1b[?1047h"},
        {"alternate buffer 1049", "\x1b[?1049s\x1b[?1049h\x1b[?1049r", ""},
        {"mc: 1001 saved off, 1000 on, off, 1001 restored", "\x1b[?1001s\x1b[?1000h\x1b[?1000l\x1b[?1001r", ""},
        {"mouse mode kept whole", "\x1b[?1002h\x1b[?1000s\x1b[?1003h\x1b[?1000r", "\x1b[?1002h"},
        {"click-only", "\x1b[?9h\x1b[?9s\x1b[?9l\x1b[?9r", "\x1b[?9h"},
        {"1003", "\x1b[?1003s\x1b[?1003h\x1b[?1003r", ""},
        {"report mode kept whole", "\x1b[?1006h\x1b[?1005s\x1b[?1015h\x1b[?1005r", "\x1b[?1006h"},
        {"1006", "\x1b[?1006s\x1b[?1006h\x1b[?1006r", ""},
        {"1015", "\x1b[?1015h\x1b[?1015s\x1b[?1015l\x1b[?1015r", "\x1b[?1015h"},
        {"several in one", "\x1b[?1;7;2004s\x1b[?1h\x1b[?7l\x1b[?2004h\x1b[?1;7;2004r", ""},
        {"one of several restored", "\x1b[?1;2004s\x1b[?1h\x1b[?2004h\x1b[?2004r", "\x1b[?1h"},
        {"the latest save wins", "\x1b[?2004s\x1b[?2004h\x1b[?2004s\x1b[?2004l\x1b[?2004r", "\x1b[?2004h"},
        {"a restore keeps nothing back", "\x1b[?2004s\x1b[?2004h\x1b[?2004r\x1b[?2004h\x1b[?2004r", ""},
        {"nothing saved: unchanged", "\x1b[?1h\x1b[?1000h\x1b[?1049h\x1b[?1;1000;1049;2004r", "\x1b[?1h\x1b[?1000h\x1b[?1049h"},
        {"a full reset forgets", "\x1b[?2004s\x1b" "c\x1b[?2004h\x1b[?2004r", "\x1b[?2004h"},
    };
    // The expected modes come from a second script and not from a written string, so the table
    // need not follow changes in the format of describeModes.
    for (const Case &c : cases)
        EXPECT_EQ(modesAfterScript(c.script), modesAfterScript(c.sameAs)) << c.name;
    // And the saved state is not just the initial one.
    EXPECT_NE(modesAfterScript("\x1b[?2004h"), modesAfterScript(""));
}

// Restoring the buffer in use changes nothing: 1049 does not save the cursor
// again or clear the alternate screen; a real change switches as 1049 l does.
TEST(Parser, RestoringAnAlternateBufferModeSwitchesOnlyOnAChange) {
    Terminal t;
    t.resize(20, 6);
    // "main" leaves the cursor at column 4, and the alternate screen starts from that position, so
    // "alt" stands behind four blanks. Clearing again on the restore would lose it.
    feed(t, "main\x1b[?1049h\x1b[?1049salt\x1b[?1049r");
    EXPECT_TRUE(t.isUsingAltBuffer());
    EXPECT_EQ(row(t, 0), "    alt");
    // The alternate buffer is saved as in use, then left, and the cursor of the main screen is
    // moved to column 2, row 2. Now the restore is a real change: it saves that position and
    // enters a cleared alternate screen.
    feed(t, "\x1b[?1049s\x1b[?1049l\x1b[3;3H\x1b[?1049r");
    EXPECT_TRUE(t.isUsingAltBuffer());
    EXPECT_EQ(screen(t), "") << "entered again, cleared";
    // Leaving restores the cursor, so it is moved home first to make the next step visible.
    feed(t, "\x1b[?1049l\x1b[1;1H");
    EXPECT_EQ(t.buffer().cursorX(), 0);
    // The main buffer is already in use here, but 1049 l still restores the saved cursor: 2,2 must
    // be the position from before the restore, not the 4,0 of the first entry.
    feed(t, "\x1b[?1049l");
    EXPECT_EQ(t.buffer().cursorX(), 2) << "the cursor saved where the restore switched";
    EXPECT_EQ(t.buffer().cursorY(), 2);
}

// Colour queries are answered with the colours the view shows, in xterm's
// form, ended as the query was; settings and other commands get no answer.
TEST(Parser, ColourQueriesAreAnsweredAsXtermDoes) {
    TerminalColors colors;
    // The three bytes of this colour differ, so a swapped channel would show. Replies carry 16
    // bits per channel, made by repeating the byte: 0xAB becomes abab.
    colors.foreground = 0xABCDEF;
    colors.background = 0x102030;
    colors.cursor = 0x00FF80;
    colors.palette[1] = 0xCC1122;
    colors.palette[255] = 0xEEEEEE;
    struct Case {
        const char *query;
        std::u32string reply;
    };
    // Further "?" fields ask for the next colours in turn: 10;?;? answers for 10 and 11, and in
    // 11;?;?;? the third field, past 12, gets no answer. Each answer is a sequence of its own with
    // the terminator of the query. Palette entry 16 is not set above and comes back as black. The
    // index is read as a number, so 011 is answered as 11.
    const Case cases[] = {
        {"\x1b]10;?\x07", U"\x1b]10;rgb:abab/cdcd/efef\x07"},
        {"\x1b]11;?\x1b\\", U"\x1b]11;rgb:1010/2020/3030\x1b\\"},
        {"\x1b]12;?\x07", U"\x1b]12;rgb:0000/ffff/8080\x07"},
        {"\x1b]4;1;?\x1b\\", U"\x1b]4;1;rgb:cccc/1111/2222\x1b\\"},
        {"\x1b]4;1;?;255;?\x07", U"\x1b]4;1;rgb:cccc/1111/2222\x07\x1b]4;255;rgb:eeee/eeee/eeee\x07"},
        {"\x1b]4;16;?\x07", U"\x1b]4;16;rgb:0000/0000/0000\x07"},
        {"\x1b]10;?;?\x07", U"\x1b]10;rgb:abab/cdcd/efef\x07\x1b]11;rgb:1010/2020/3030\x07"},
        {"\x1b]11;?;?;?\x07", U"\x1b]11;rgb:1010/2020/3030\x07\x1b]12;rgb:0000/ffff/8080\x07"},
        // Settings, other commands, bad indices and abandoned queries: nothing.
        {"\x1b]10;#ffffff\x07", U""},
        {"\x1b]4;1;rgb:00/00/00\x07", U""},
        {"\x1b]4;256;?\x07\x1b]4;x;?\x07\x1b]4;1\x07", U""},
        {"\x1b]0;?\x07\x1b]2;title\x07\x1b]110\x07", U""},
        {"\x1b]11;?\x1bx", U""},
        {"\x1b]11;?\x18", U""},
        {"\x1b]011;?\x07", U"\x1b]11;rgb:1010/2020/3030\x07"},
    };
    for (const Case &c : cases) {
        for (const bool cut : {false, true}) {
            Terminal t;
            // The colours must be in place before the query is fed, because the answer is built
            // from them.
            t.setReportedColors(colors);
            std::u32string replies;
            t.onOutput = [&](const std::u32string &s) { replies += s; };
            if (cut) {
                for (const char *p = c.query; *p; ++p)
                    feed(t, std::string_view(p, 1));
            } else {
                feed(t, c.query);
            }
            // A plain letter after the command shows that the parser is back to printing. After
            // the query broken off by ESC x it must also be the only x on the row, since the first
            // one was consumed with its ESC.
            feed(t, "x");
            EXPECT_EQ(show(replies), show(c.reply)) << testing::PrintToString(std::string(c.query + 1)) << (cut ? " cut" : "");
            EXPECT_EQ(row(t, 0), "x") << "nothing of the command is printed";
        }
    }
    // A terminal without a view answers with xterm's defaults.
    Terminal plain;
    std::u32string replies;
    plain.onOutput = [&](const std::u32string &s) { replies += s; };
    // Entry 196 lies in the 6x6x6 colour cube that starts at 16: 196 - 16 = 180 = 5 * 36, so red
    // is at its highest level and green and blue are 0, the same answer as for entry 9.
    feed(plain, "\x1b]11;?\x07\x1b]4;9;?\x07\x1b]4;196;?\x07");
    EXPECT_EQ(show(replies), show(std::u32string(U"\x1b]11;rgb:0000/0000/0000\x07\x1b]4;9;rgb:ffff/0000/0000\x07"
                                                 U"\x1b]4;196;rgb:ffff/0000/0000\x07")));
}
