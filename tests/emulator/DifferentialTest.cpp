// Differential checks: the same bytes through our terminal, libvterm and tmux,
// over sequences where our behaviour and xterm's agree: the text and cursor
// with both, each cell's colours and attributes with libvterm. Where we differ on
// purpose the case is listed in kDeliberateDifferences with our own result.
#include "Oracles.h"

#include <gtest/gtest.h>

using namespace tolvex::emu::test;

namespace {

// Both reference tests read this one table. Entries are positional: name, bytes, columns, rows, a
// tmux flag and a libvterm flag. An entry that turns a flag off therefore has to spell out 20, 6
// first: "20, 6, false" leaves tmux out of the comparison, "20, 6, true, false" leaves libvterm
// out. Many cases rely on the 20 by 6 size: twenty characters fill a row exactly and leave a wrap
// pending, and the 133 characters of longWrapThenScroll need seven rows, so one scrolls off.
const std::vector<OracleCase> &agreedCases() {
    // A hex escape takes in every hex digit that follows it, so a byte followed by 0-9, a-f or A-F
    // needs the literal split in two. "\x1b" "Dc" is ESC, D, c, while "\x1bDc" would be a single
    // escape too large for a char; "\x1bMnew" needs no split because M is not a hex digit. Keep
    // the splits when editing or reformatting an entry. The table is built on the first call and
    // then shared.
    static const std::vector<OracleCase> cases = {
        {"plainText", "hello, world"},
        {"wrapAtEdge", "0123456789abcdefghijKLMNO"},
        {"exactFillThenCrLf", "0123456789abcdefghij\r\nnext"},
        {"lineFeedWithoutCr", "abc\ndef\nghi"},
        {"carriageReturnOverwrite", "abcdef\rXY"},
        {"backspace", "abc\b\bX"},
        {"tabs", "a\tb\tc"},
        {"scrollPastBottom", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8"},
        {"cursorPosition", "\x1b[3;5Hx\x1b[1;1Hy\x1b[6;20Hz"},
        {"cursorPositionHvp", "\x1b[2;3fq"},
        {"cursorClamp", "\x1b[99;99Hx\x1b[0;0Hy"},
        {"cursorUpDownForwardBack", "\x1b[4;10H\x1b[2Aa\x1b[3Bb\x1b[5Cc\x1b[4Dd"},
        {"cursorZeroCountsMoveOne", "\x1b[3;3H\x1b[0Aa\x1b[0Cb"},
        {"nextPrecedingLine", "\x1b[3;8H\x1b[2Ea\x1b[1Fb"},
        {"columnAndLineAbsolute", "\x1b[7Ga\x1b[4db"},
        {"eraseLineRight", "abcdefgh\x1b[4G\x1b[K"},
        {"eraseLineLeft", "abcdefgh\x1b[4G\x1b[1K"},
        {"eraseLineAll", "abcdefgh\x1b[2Kx"},
        {"eraseDisplayBelow", "111\r\n222\r\n333\x1b[2;2H\x1b[J"},
        {"eraseDisplayAbove", "111\r\n222\r\n333\x1b[2;2H\x1b[1J"},
        {"eraseDisplayAll", "111\r\n222\r\n333\x1b[2;2H\x1b[2J\x1b[Hx"},
        {"insertChars", "abcdef\x1b[3G\x1b[2@"},
        {"deleteChars", "abcdef\x1b[2G\x1b[2P"},
        {"eraseChars", "abcdef\x1b[2G\x1b[3X"},
        {"insertLines", "1\r\n2\r\n3\r\n4\x1b[2;1H\x1b[2L"},
        {"deleteLines", "1\r\n2\r\n3\r\n4\r\n5\x1b[2;1H\x1b[2M"},
        {"scrollUpDown", "1\r\n2\r\n3\r\n4\x1b[2S\x1b[1T"},
        {"scrollRegionLineFeed", "1\r\n2\r\n3\r\n4\r\n5\r\n6\x1b[2;4r\x1b[4;1H\nX\nY"},
        {"scrollRegionInsertDelete", "1\r\n2\r\n3\r\n4\r\n5\r\n6\x1b[2;5r\x1b[3;1H\x1b[L\x1b[5;1H\x1b[2M\x1b[r\x1b[H"},
        {"reverseIndexAtTop", "top\r\nsecond\x1b[H\x1bMnew"},
        {"reverseIndexInRegion", "1\r\n2\r\n3\r\n4\x1b[2;3r\x1b[2;1H\x1bM\x1b[r\x1b[6;1H"},
        {"indexAndNextLine", "ab\x1b"
                             "Dc\x1b"
                             "Ed"},
        {"saveRestoreCursor", "\x1b[2;5H\x1b"
                              "7\x1b[5;1Hx\x1b"
                              "8y"},
        {"lineDrawing", "\x1b(0lqqk\x1b(B\r\n\x1b(0x  x\x1b(B"},
        {"shiftOutG1", "\x1b)0a\x0eqq\x0f"
                       "b"},
        {"altScreen1049", "main\x1b[?1049halt\x1b[?1049l"},
        {"altScreenContent", "main\x1b[?1049h\x1b[3;3Halt"},
        {"repeatCharacter", "ab\x1b[3b"},
        {"wideText", "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97 ok"},
        {"wideAtLastColumnWraps", "0123456789abcdefghi\xe4\xb8\xad"},
        {"emoji", "a\xf0\x9f\x98\x80"
                  "b"},
        {"combiningMarks", "e\xcc\x81x a\xcc\x81\xcc\xa3 \xe4\xb8\xad\xcc\x81z"},
        {"combiningMarkOverwritten", "e\xcc\x81x\x1b[1;1Hq"},
        {"sgrDoesNotChangeText", "\x1b[1;31;44mred\x1b[0m \x1b[38;5;196mx\x1b[38;2;1;2;3my\x1b[m"},
        {"oscTitleIgnored", "a\x1b]0;title\x07"
                            "b\x1b]2;t2\x1b\\c"},
        {"dcsIgnored", "a\x1bP+q6b64\x1b\\b"},
        {"canAbortsSequence", "a\x1b[3\x18"
                              "b"},
        {"unknownCsiFinalIgnored", "a\x1b[5zb"},
        {"controlsIgnored", "a\x01\x02\x03\x04\x05\x06\x0e\x0f\x10\x11\x7f"
                            "b"},
        {"bellIgnored", "a\x07"
                        "b"},
        {"originMode", "\x1b[2;4r\x1b[?6h\x1b[1;1Hx\x1b[5;1Hy\x1b[?6l\x1b[r\x1b[6;3H"},
        {"lineFeedBelowRegion", "1\r\n2\r\n3\x1b[2;4r\x1b[6;1H\nX\x1b[H\x1bM"},
        {"tabStopSetAndClear", "\x1b[3g\x1b[5G\x1bH\r\tx\x1b[2;1H\x1b[0g\tq"},
        {"eraseUsesBackground", "abc\x1b[44m\x1b[1K\x1b[m"},
        {"deviceQueriesDoNotPrint", "a\x1b[c\x1b[>c\x1b[6n\x1b[5n\x1b[18tb"},
        {"cursorHideShow", "\x1b[?25la\x1b[?25hb"},
        {"bracketedPasteMode", "\x1b[?2004ha\x1b[?2004lb"},
        {"mouseModes", "\x1b[?1000h\x1b[?1006ha\x1b[?1000l\x1b[?1006l"},
        {"longWrapThenScroll", std::string(130, 'x') + "end"},
        {"pendingWrapThenCr", "0123456789abcdefghij\rX"},
        {"insertCharsBeforeWide", "ab\xe4\xb8\xad"
                                  "cd\x1b[3G\x1b[@"},
        {"tabWithoutStopStaysOnLastColumn", "\x1b[1;18H\tx\x1b[2;15H\t\t\ty"},
        {"autoWrapOff", "\x1b[?7l0123456789abcdefghijXY\r\n\x1b[1;18Habcdefg\x1b[2;1H\x1b[?7h0123456789abcdefghijXY"},
        {"insertMode", "ABCDEFGHIJ\x1b[1;2H\x1b[4h*\x1b[31m+\x1b[m\x1b[1;18H\xe4\xb8\xad\x1b[4lz"},
        {"escHashConsumed", "x\x1b#3y\x1b#4z\x1b#5w\x1b#6v\x1b#5"},
        {"escIntermediatesConsumed", "a\x1b Fb\x1b Gc\x1b%Gd\x1b%@e\x1b*Bf\x1b+Bg\x1b-Ah\x1b.Ai"},
        {"screenAlignment", "abc\x1b[4;5H\x1b#8\x1b[3;3Hx"},
        // tmux has no G2 and G3 sets.
        {"designateG2G3", "\x1b*0\x1bnq\x0fq\x1b+0\x1boq\x1b*B\x1bnq", 20, 6, false},
        {"fullReset", "abc\r\n\x1b[31mdef\x1b[?7l\x1b[4h\x1b[2;4r\x1b(0\x1b[3g\x1b"
                      "cq\tb\x1b[1;2H*\x1b[6;1H0123456789abcdefghijk"},
        {"marginsHomeCursor", "\x1b[3;3H\x1b[2;4rx"},
        // tmux homes to the top of the screen even in origin mode; xterm and libvterm to the region's top.
        {"marginsHomeToRegionTop", "\x1b[?6h\x1b[4;4H\x1b[3;5ry", 20, 6, false},
        {"originModeHomes", "\x1b[3;3H\x1b[?6hx\x1b[2;4r\x1b[3;3H\x1b[?6hy\x1b[2;2H\x1b[?6lz"},
        {"backTab", "\x1b[1;20H\x1b[Za\x1b[2Zb\x1b[9Zc\x1b[2;6H\x1bH\x1b[2;20H\x1b[2Zd"},
        // tmux implements neither CHT nor HPR and VPR: it drops them.
        {"forwardTabCount", "\x1b[2Ia\x1b[9Ib\x1b[2;1H\x1b[0Ic", 20, 6, false},
        {"relativeColumnAndRow", "ab\x1b[3ax\x1b[2ey\x1b[0a\x1b[0ez\x1b[99a\x1b[99ew", 20, 6, false},
        {"altScreen1047KeepsCursor", "abc\x1b[3;1Hd\x1b[?1047h\x1b[Hx\x1b[?1047lz"},
        {"altScreen1049RestoresCursor", "abc\x1b[3;1Hd\x1b[?1049h\x1b[Hx\x1b[?1049lz\x1b[?1049hy"},
        // tmux moves left from one past the last column.
        {"backspaceFromPendingWrap", "0123456789abcdefghij\bx\r\n0123456789abcdefghij\x1b[Dy", 20, 6, false},
        // tmux attaches a mark to the cell left of the cursor even after a move; xterm and libvterm drop it.
        {"combiningAfterMoveDropped",
         "abc\x1b[1;2H\xcc\x81X\r\n"
         "de\r\xcc\x81Y",
         20, 6, false},
        {"tabFromPendingWrap", "0123456789abcdefghij\tx"},
        {"forwardFromPendingWrap", "0123456789abcdefghij\x1b[Cx"},
        {"eraseLeftAtPendingWrap", "0123456789abcdefghij\x1b[1K"},
        {"regionBottomCrLf", "\x1b[1;3r\x1b[3;1H\r\nx\r\ny\x1b[r\x1b[6;1H"},
        {"eraseBelowFromMiddle", "aaaa\r\nbbbb\r\ncccc\x1b[2;3H\x1b[0J"},
        {"wideOverWide", "ab\xe4\xb8\xad\x1b[1;2H\xe6\x96\x87"},
        {"absoluteMovesClamp", "\x1b[99dx\x1b[1;1Habc\x1b[0Gy\x1b[99Ez"},
        {"nextLineAndIndexAtBottom", "1\r\n2\r\n3\r\n4\r\n5\r\n6\x1b"
                                     "Ex\x1b"
                                     "Dy"},
        {"saveCursor1048", "\x1b[3;3H\x1b[?1048h\x1b[Hx\x1b[?1048ly", 20, 6, false},
        {"eraseWithColour", "\x1b[41mabc\x1b[0m\x1b[2;1H\x1b[41m\x1b[K\x1b[0m"},
        {"repeatAfterCarriageReturn", "a\r\x1b[3b", 20, 6, false},
        {"verticalMoveEndsPendingWrap", "\r\n0123456789abcdefghij\x1b[Ax\x1b[1;20H0\x1b[2Bx"},
        // tmux keeps the pending wrap through a line position; xterm and libvterm do not.
        {"linePositionEndsPendingWrap", "0123456789abcdefghij\x1b[3dy", 20, 6, false},
        {"tabStopSetBeyondDefault", "\x1b[2;15H\x1bH\r\t\ty"},
        {"emptyFirstParameter", "\x1b[3;3H\x1b[;5Hx\x1b[1mb\x1b[;4mu\x1b[4;7r\x1b[;3r\x1b[6;1H\ny"},
        {"controlsInsideCsi", "A\x1b[2\bCB\r\nxyz\x1b[\r2CB\r\nA\x1b[1\vAB"},
        {"tabClearOtherParametersIgnored", "\x1b[1g\x1b[2g\x1b[4g\tx"},
        // libvterm does not stop relative moves at the scroll margins.
        {"verticalMovesStopAtMargins",
         "\x1b[2;4r\x1b[2;1H\x1b[9Bx\x1b[9Ay\x1b[6;3H\x1b[9Az\x1b[1;5H\x1b[9Bw\x1b[9Ev\x1b[9Fu", 20, 6, true, false},
        // Colours and attributes, compared cell by cell with libvterm.
        {"sgrAttributes", "\x1b[1mb\x1b[3mi\x1b[4mu\x1b[5mk\x1b[7mr\x1b[9ms\x1b[0mn"},
        {"sgrAttributesOff", "\x1b[1;3;4;5;7;9mx\x1b[23my\x1b[24mz\x1b[25mw\x1b[27mv\x1b[29mu"},
        {"sgrNamedColours", "\x1b[31ma\x1b[42mb\x1b[97mc\x1b[104md\x1b[39me\x1b[49mf"},
        {"sgrExtendedColours", "\x1b[38;5;196ma\x1b[48;5;17mb\x1b[38;2;1;2;3mc\x1b[48;2;250;128;0md\x1b[mz"},
        {"sgrColonForms", "\x1b[38:5:196ma\x1b[48:5:17mb\x1b[38:2:1:2:3mc\x1b[4:3md\x1b[4:0me\x1b[4:1mf\x1b[m"},
        {"sgrShortColourIgnored", "\x1b[31m\x1b[38;2;1;2mb"},
        {"sgrResetInOneSequence", "\x1b[1;31;44ma\x1b[0;32mb"},
        {"penFollowsWrap", "\x1b[45m0123456789abcdefghijKL\x1b[m"},
        {"insertAndDeleteKeepStyles", "\x1b[31mabc\x1b[32mdef\x1b[m\x1b[2G\x1b[2@\x1b[5G\x1b[P"},
        {"colouredWideText", "\x1b[33;41m\xe4\xb8\xad\xe6\x96\x87\x1b[m."},
        {"eraseDisplayWithColour", "abc\r\ndef\x1b[46m\x1b[1;2H\x1b[J\x1b[m"},
        {"scrolledInLinesTakeBackground", "\x1b[45m\r\n\r\n\r\n\r\n\r\n\r\nX\x1b[m"},
        {"backgroundErase",
         "1\r\n2\r\n3\r\n4\x1b[44m\x1b[2;1H\x1b[L\x1b[4;1H\x1b[M\x1b[S\x1b[T\x1b[H\x1bM\x1b[42m\x1b[2;3H\x1b[2X\x1b[P\x1b[@\x1b[m"},
        {"reverseAndColours", "\x1b[7;31;42mx\x1b[27my"},
    };
    // The static outlives the call, so callers can hold the reference while they match results to
    // cases by index.
    return cases;
}

// An input with its expected result written out, since no reference can supply it. An entry must
// differ from libvterm in text, cursor or styles; one that differs from tmux alone fails the last
// check of the test that reads this list.
struct Deliberate {
    const char *name;
    const char *why;
    // Fed to a 20 by 6 terminal; there is no size field. Built from a plain literal, so the input
    // would end at a NUL byte.
    std::string bytes;
    std::string ours;            // our screen text()
    // One line for each row that has a styled cell: the row number, then
    // foreground/background/attributes for each cell up to the last styled one. d is the default
    // colour, i1 palette colour 1, #ff0000 a direct colour and b bold. So "0: d/d/b" for the text
    // xy means a bold x and a plain y, while two such groups mean both are bold. Leaving the field
    // out still asserts something: no cell may carry a style.
    std::string oursStyles = {}; // our stylesText(); empty: every cell default
};

// Where we differ from xterm on purpose.
const std::vector<Deliberate> kDeliberateDifferences = {
    {"zeroCountEditsDoNothing", "CSI 0 @, L, M, P, S, T and X pass the 0 on", "abc\x1b[1G\x1b[0@\x1b[0P\x1b[0X",
     "abc\n\n\n\n\n\ncursor 0,0"},
    {"wideOverwriteSecondHalfBlanksFirst",
     "writing over the second half of a wide character blanks its first half, as xterm does",
     "\xe4\xb8\xad\xe6\x96\x87\x1b[1;2Hx", " x\xe6\x96\x87\n\n\n\n\n\ncursor 2,0"},
    {"pendingWrapSurvivesLineFeed", "a line feed keeps the pending wrap (as tmux does), so the next character wraps",
     "0123456789abcdefghij\nX", "0123456789abcdefghij\n\nX\n\n\n\ncursor 1,2"},
    {"deleteFirstHalfOfWide", "deleting the first half of a wide character leaves its second half as a blank cell",
     "ab\xe4\xb8\xad"
     "cd\x1b[3G\x1b[P",
     "ab cd\n\n\n\n\n\ncursor 2,0"},
    {"eraseFromSecondHalfOfWide", "erasing from the second half of a wide character erases its first half too",
     "ab\xe4\xb8\xad"
     "cd\x1b[4G\x1b[X",
     "ab  cd\n\n\n\n\n\ncursor 3,0"},
    {"saveCursorKeepsCharsets", "saving the cursor saves the character sets, as xterm does",
     "\x1b(0\x1b"
     "7\x1b(Bq\x1b"
     "8q",
     "\xe2\x94\x80\n\n\n\n\n\ncursor 1,0"},
    {"repeatAfterWide", "a repeat writes the wide character n more times", "\xe4\xb8\xad\x1b[2b",
     "\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\n\n\n\n\n\ncursor 6,0"},
    {"editsAtPendingWrap",
     "insert, erase and delete characters in the pending-wrap position act on no cell (as tmux does)",
     "0123456789abcdefghij\x1b[@\r\n0123456789abcdefghij\x1b[X\r\n0123456789abcdefghij\x1b[P",
     "0123456789abcdefghij\n0123456789abcdefghij\n0123456789abcdefghij\n\n\n\ncursor 19,2"},
    {"wideOverwriteFirstHalfLeavesBlank",
     "writing over the first half of a wide character leaves its second half blank (as tmux does)",
     "\xe4\xb8\xad\xe6\x96\x87\x1b[1;1Hx", "x \xe6\x96\x87\n\n\n\n\n\ncursor 1,0"},
    {"invalidRegionSwapped", "a scroll region given bottom first is swapped rather than ignored",
     "\x1b[4;2r1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\x1b[r", "1\n5\n6\n7\n\n\ncursor 0,0"},
    {"lineDrawingLessEqual", "line-drawing y and z are U+2264 and U+2265, as in xterm", "\x1b(0yz\x1b(B",
     "\xe2\x89\xa4\xe2\x89\xa5\n\n\n\n\n\ncursor 2,0"},
    {"eraseDisplayHomesCursor", "erasing the whole display also drops the scroll-back and homes the cursor",
     "abc\r\ndef\x1b[2Jx", "x\n\n\n\n\n\ncursor 1,0"},
    {"insertLinesGoToColumnZero", "inserting or deleting lines puts the cursor in column 0, as DEC terminals do",
     "abcde\x1b[2Lx", "x\n\nabcde\n\n\n\ncursor 1,0"},
    {"escEscDropsPair", "ESC followed by ESC drops both", "a\x1b\x1b[5Cb", "a[5Cb\n\n\n\n\n\ncursor 5,0"},
    {"sgr21EndsBold", "SGR 21 ends bold (as before the double underline existed); libvterm reads a double underline",
     "\x1b[1mx\x1b[21my", "xy\n\n\n\n\n\ncursor 2,0", "0: d/d/b\n"},
    {"colourSpaceIdSkipped", "38:2::r:g:b has an empty colour space id before red, as xterm reads it",
     "\x1b[38:2::255:0:0mx", "x\n\n\n\n\n\ncursor 1,0", "0: #ff0000/d/\n"},
    {"sgr22KeepsBold", "SGR 22 ends faint only; bold stays", "\x1b[1;2mx\x1b[22my", "xy\n\n\n\n\n\ncursor 2,0",
     "0: d/d/b d/d/b\n"},
    {"outOfRangePaletteIgnored", "a palette index above 255 leaves the colour as it is", "\x1b[31m\x1b[38;5;256mx",
     "x\n\n\n\n\n\ncursor 1,0", "0: i1/d/\n"},
    {"screenAlignmentResetsMargins", "DECALN resets the scroll region as xterm does; libvterm keeps it",
     "\x1b[2;3r\x1b#8\x1b[6;1H\ny",
     "EEEEEEEEEEEEEEEEEEEE\nEEEEEEEEEEEEEEEEEEEE\nEEEEEEEEEEEEEEEEEEEE\nEEEEEEEEEEEEEEEEEEEE\nEEEEEEEEEEEEEEEEEEEE\ny\ncursor 1,5"},
    {"altScreen47KeepsCursor", "mode 47 switches to the alternate buffer, as in xterm and tmux; libvterm ignores it",
     "main\x1b[?47halt\x1b[?47l!", "main   !\n\n\n\n\n\ncursor 8,0"},
};

} // namespace

// Needs no outside program check, unlike the tmux test, so these comparisons run wherever the
// tests do. Styles are checked here and not against tmux, so a case with its libvterm flag off
// gets no style check.
TEST(Differential, AgainstLibvterm) {
    for (const OracleCase &c : agreedCases()) {
        // verticalMovesStopAtMargins is the entry left out here; it is held to tmux alone.
        if (!c.vterm)
            continue;
        const Screen ours = runOurs(c.bytes, c.cols, c.rows);
        const Screen theirs = runVterm(c.bytes, c.cols, c.rows);
        // Text with cursor and styles are separate expectations, so one case can report both kinds
        // of mismatch, and the loop goes on to the remaining cases.
        EXPECT_EQ(ours, theirs) << c.name << "\nours:\n" << ours.text() << "\nlibvterm:\n" << theirs.text();
        EXPECT_EQ(ours.styles, theirs.styles) << c.name << " colours and attributes\nours:\n"
                                              << ours.stylesText() << "libvterm:\n"
                                              << theirs.stylesText();
    }
}

TEST(Differential, AgainstTmux) {
    if (!tmuxAvailable())
        GTEST_SKIP() << "tmux is not installed";
    const auto &cases = agreedCases();
    // The full table is passed, including cases whose tmux flag is off, because results are
    // matched to cases by index. Filtering before this call would need a filtered list for the
    // loop as well, or theirs[i] would belong to another case.
    const auto theirs = runTmux(cases);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Asked of every case, even one whose comparison is skipped next: a failed run ends the
        // test here, before an unusable result is compared.
        ASSERT_TRUE(theirs[i].ok) << cases[i].name << ": tmux did not run";
        // The tmux result is dropped for these cases; the libvterm test still checks them, as
        // their second flag is left on.
        if (!cases[i].tmux)
            continue;
        const Screen ours = runOurs(cases[i].bytes, cases[i].cols, cases[i].rows);
        EXPECT_EQ(ours, theirs[i]) << cases[i].name << "\nours:\n" << ours.text() << "\ntmux:\n" << theirs[i].text();
    }
}

// Checks each entry twice: our result must equal the one written down, and it must still differ
// from libvterm. The first catches an unintended change in our terminal, the second an entry that
// no longer describes a difference. tmux is not consulted, so the test also runs without it.
TEST(Differential, DeliberateDifferencesGiveOurResult) {
    for (const Deliberate &d : kDeliberateDifferences) {
        // The size the expected strings are written for; another height would change the number of
        // newlines in each of them. In altScreen47KeepsCursor, "main" leaves the cursor at column
        // 4, "alt" moves it to 7 on the other buffer, and "!" then lands in column 7 of the main
        // one, giving three blanks between and cursor 8,0.
        const Screen ours = runOurs(d.bytes, 20, 6);
        EXPECT_EQ(ours.text(), d.ours) << d.name << ": " << d.why;
        // Runs for entries without oursStyles too, so a stray colour or attribute in a text-only
        // case fails here.
        EXPECT_EQ(ours.stylesText(), d.oursStyles) << d.name << ": " << d.why;
        const Screen theirs = runVterm(d.bytes, 20, 6);
        // Either kind of difference is enough. sgr21EndsBold needs the second half: its stated
        // difference is a double underline, which does not show in the text or the cursor.
        EXPECT_TRUE(ours != theirs || ours.styles != theirs.styles)
            << d.name << " now agrees with libvterm: drop it from the list";
    }
}
