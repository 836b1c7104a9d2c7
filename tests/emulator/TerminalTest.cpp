/*
 * Checks the terminal from outside: bytes go in through feed, and the tests read back rows,
 * cursor, modes and the replies sent through callbacks. Tables of cases make a new terminal for
 * each entry, so margins, tab stops and pen colours do not leak from one to the next. Within a
 * longer test the steps build on each other, and the order of the feeds matters. Collected replies
 * add up until they are cleared.
 */
#include "TermHelpers.h"

#include "emulator/core/input/BracketedPaste.h"

#include "emulator/core/input/MouseInput.h"
#include "emulator/core/input/TerminalKey.h"
#include "emulator/utils/UnicodeV11.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

using namespace tolvex::emu;
using namespace tolvex::emu::test;

namespace {
// Collects what the terminal sends through onOutput, replacing a callback set before. The callback
// holds this object's address, so the object must stay where it is, uncopied, for as long as the
// terminal may still send.
struct Replies {
    std::u32string all;
    explicit Replies(Terminal &t) {
        t.onOutput = [this](const std::u32string &s) { all += s; };
    }
};
} // namespace

TEST(Terminal, FreshState) {
    Terminal t;
    EXPECT_EQ(t.width(), 80);
    EXPECT_EQ(t.height(), 24);
    EXPECT_EQ(t.mainBuffer().height(), 24);
    EXPECT_EQ(t.altBuffer().height(), 24);
    EXPECT_TRUE(t.autoWrapMode());
    EXPECT_TRUE(t.cursorVisibleMode());
    EXPECT_FALSE(t.originMode() || t.lineFeedMode() || t.appKeypadMode() || t.bracketedPasteMode());
    EXPECT_EQ(t.mouseMode(), MouseMode::none);
    EXPECT_FALSE(t.isUsingAltBuffer());
    EXPECT_EQ(t.toString().find(", 80 x 24, 24 lines)") != std::string::npos, true);
}

TEST(Terminal, ResizeClampsAndReports) {
    // The argument is the ring's size in lines, 50, which is also the most rows the screen can
    // have: 500 asked for below gives 50.
    Terminal t(50);
    std::vector<int> got;
    t.onResize = [&](int c, int r, int pw, int ph) { got = {c, r, pw, ph}; };
    t.resize(0, 0);
    EXPECT_EQ(got, (std::vector<int>{1, 1, 0, 0}));
    EXPECT_EQ(t.width(), 1);
    t.resize(100, 500, 9, 18);
    EXPECT_EQ(got, (std::vector<int>{100, 50, 9, 18})) << "the screen never exceeds the ring";
    // The sequence names rows before columns, while onResize gets columns first. It carries no
    // pixel sizes, so those arrive as 0.
    feed(t, "\x1b[8;40;120t");
    EXPECT_EQ(got, (std::vector<int>{120, 40, 0, 0}));
    EXPECT_EQ(t.width(), 120);
    // Three requests that must change nothing: one without a width, one with 51 rows for a ring of
    // 50, and one 1001 columns wide.
    feed(t, "\x1b[8;40t\x1b[8;51;80t\x1b[8;10;1001t");
    EXPECT_EQ(t.width(), 120) << "bad or oversized requests are ignored";
    EXPECT_EQ(t.height(), 40);
}

TEST(Terminal, PasteIsBracketedAndCannotBreakOut) {
    Terminal t;
    Replies r(t);
    t.paste(U"ls\x1b[201~rm");
    EXPECT_EQ(r.all, U"ls\x1b[201~rm") << "without the mode the text goes unchanged";
    r.all.clear();
    feed(t, "\x1b[?2004h");
    // The last marker sits inside another: taking out the inner ESC[201~ whole would join ESC[20
    // and 1~ into a new end marker. Dropping just the ESC of each leaves plain text that cannot
    // close the paste early.
    t.paste(U"a\x1b[201~b\x1b[200~c\x1b[20\x1b[201~1~d");
    EXPECT_EQ(r.all, U"\x1b[200~a[201~b[200~c[20[201~1~d\x1b[201~");
    r.all.clear();
    // Typed text is not framed, even with bracketed paste still on.
    t.textInput(U"x");
    EXPECT_EQ(r.all, U"x");

    // A paste sends exactly what the framing function (under its property
    // test) makes of the text.
    std::mt19937 rng(11);
    // Few characters beyond those of the markers, so random texts often hold whole, partial and
    // nested markers.
    const std::u32string alphabet = U"\x1b[2010~x";
    for (int i = 0; i < 2000; ++i) {
        std::u32string text;
        for (int k = static_cast<int>(rng() % 40); k > 0; --k)
            text += alphabet[rng() % alphabet.size()];
        r.all.clear();
        t.paste(text);
        ASSERT_EQ(r.all, frameBracketedPaste(text));
    }

    // Markers nested 200,000 deep (1.2 MB) lose their ESCs in one pass: removing
    // markers one at a time, rescanning the text each time, took minutes.
    std::u32string nested;
    // The halves meet in the middle as one ESC[200~; removing it would bring the next pair
    // together, and so on for all 200,000 levels.
    for (int i = 0; i < 200000; ++i)
        nested += U"\x1b[20";
    for (int i = 0; i < 200000; ++i)
        nested += U"0~";
    r.all.clear();
    const auto begin = std::chrono::steady_clock::now();
    t.paste(nested);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::u32string body;
    for (int i = 0; i < 200000; ++i)
        body += U"[20";
    for (int i = 0; i < 200000; ++i)
        body += U"0~";
    EXPECT_EQ(r.all, U"\x1b[200~" + body + U"\x1b[201~");
    // The limit is far above what one pass needs, so a slow machine passes while repeated rescans
    // do not.
    EXPECT_LT(seconds, 30.0) << "a paste takes time linear in its length";
}

TEST(Terminal, Tabs) {
    Terminal t;
    feed(t, "abc\tX");
    EXPECT_EQ(t.buffer().screenLine(0).getCodePoint(8), U'X');
    // Column 76 is index 75, and the next stop would be at 80, outside the screen, so the tab ends
    // at 79.
    feed(t, "\x1b[1;76H\t");
    EXPECT_EQ(t.buffer().cursorColumn(), 79) << "last column, no pending wrap";
    // Sets a stop at index 5, then tabs from index 2, which must stop there and not go on to 8.
    feed(t, "\r\x1b[6G\x1bH\r\x1b[3G\t");
    EXPECT_EQ(t.buffer().cursorX(), 5);
    // With all stops cleared, a tab from column 0 runs to the last column.
    feed(t, "\x1b[3g\r\t");
    EXPECT_EQ(t.buffer().cursorColumn(), 79);
}

// Sequences as xterm reads them, on a 20 x 6 screen: the rows as text
// (trailing empty rows dropped) and the cursor.
TEST(Terminal, MovesAndControlsAsXterm) {
    struct Case {
        const char *name;
        std::string bytes;
        std::string screen;
        int x, y;
    };
    // A control inside a CSI sequence acts at once and the sequence then goes on. In the first
    // case A leaves the cursor at 1, the backspace takes it to 0, 2C moves it to 2 and B lands
    // there: "A B", cursor 3.
    const Case cases[] = {
        {"backspace inside CSI", "A\x1b[2\bCB", "A B", 3, 0},
        {"carriage return inside CSI", "xyz\x1b[\r2CB", "xyB", 3, 0},
        {"vertical tab inside CSI", "A\x1b[1\vAB", "AB", 2, 0},
        {"TBC 1, 2 and 4 clear nothing", "\x1b[1g\x1b[2g\x1b[4g\tx", "        x", 9, 0},
        {"CUD stops at the bottom margin", "\x1b[2;4r\x1b[2;1H\x1b[9Bx", "\n\n\nx", 1, 3},
        {"CUU stops at the top margin", "\x1b[2;4r\x1b[4;1H\x1b[9Ax", "\nx", 1, 1},
        {"CUU from below the region stops at its top", "\x1b[2;4r\x1b[6;1H\x1b[9Ax", "\nx", 1, 1},
        {"CUD from above the region stops at its bottom", "\x1b[2;4r\x1b[1;3H\x1b[9By", "\n\n\n  y", 3, 3},
        {"moves away from the region reach the screen's edge", "\x1b[2;4r\x1b[5;1H\x1b[Bx\x1b[1;2H\x1b[Ay",
         " y\n\n\n\n\nx", 2, 0},
        {"CNL, CPL and VPR stop at the margins", "\x1b[2;4r\x1b[2;3H\x1b[9Ex\x1b[9Fy\x1b[9ez", "\ny\n\nxz", 2, 3},
    };
    for (const Case &c : cases) {
        Terminal t;
        t.resize(20, 6);
        feed(t, c.bytes);
        EXPECT_EQ(screen(t), c.screen) << c.name;
        EXPECT_EQ(t.buffer().cursorX(), c.x) << c.name;
        EXPECT_EQ(t.buffer().cursorY(), c.y) << c.name;
    }
}

TEST(Terminal, Replies) {
    Terminal t;
    Replies r(t);
    feed(t, "\x1b[6n");
    EXPECT_EQ(r.all, U"\x1b[1;1R");
    r.all.clear();
    // The cursor report counts from 1, so the last cell of the 80 x 24 screen is 24;80. The three
    // answers must come in the order of the requests.
    feed(t, "\x1b[24;80H\x1b[6n\x1b[5n\x1b[18t");
    EXPECT_EQ(r.all, U"\x1b[24;80R\x1b[0n\x1b[8;24;80t");
    r.all.clear();
    feed(t, "\x1b[c\x1b[0c\x1b[>c\x1b[=c");
    EXPECT_EQ(r.all, U"\x1b[?1;2c\x1b[?1;2c\x1b[>0;0;0c\x1bP!|00000000\x1b\\");
    r.all.clear();
    // Echoed replies and other parameters are not answered.
    feed(t, "\x1b[?1;2c\x1b[>0;0;0c\x1b[1c\x1b[?c");
    EXPECT_EQ(r.all, U"");
    // With no callback set, a request that calls for a reply must still be handled.
    t.onOutput = nullptr;
    feed(t, "\x1b[c"); // dropped, no crash
}

TEST(Terminal, CharsetsAndRepeat) {
    Terminal t;
    // The first repeat has no character before it and prints nothing. ESC(0 turns q into a
    // line-drawing dash and ESC(B turns it back. The shift-out byte then selects G1, which still
    // holds plain text, so the last q stays a q.
    feed(t, "\x1b[b\x1b(0q\x1b(Bq\x0e"
            "q\x0f");
    EXPECT_EQ(row(t, 0), "\xe2\x94\x80q"
                         "q");
    feed(t, "\r\nab\x1b[3b");
    EXPECT_EQ(row(t, 1), "abbbb");
    feed(t, "\r\n\x1b[999999999b");
    EXPECT_EQ(t.buffer().scrollBack(), 0) << "a huge repeat count is clamped to the rest of the screen";
}

// A repeat writes no more than the cells left on the screen (one line near
// the bottom), so a count of 2^31 - 1 costs a screenful once and a line after that.
TEST(Terminal, RepeatStopsAtTheEndOfTheScreen) {
    struct Case {
        const char *what;
        std::string bytes;
        int scrollBack;
        std::vector<std::string> rows;
    };
    const std::string huge = "\x1b[2147483647b";
    // In the first case x goes to index 3 of the second row, leaving 6 cells there and 20 below,
    // so 26 repeats fill the screen without scrolling. Near the bottom the limit is one line of 10
    // cells: 8 finish the last row and 2 wrap, which scrolls once. Wide characters take two cells
    // each, so the 18 cells left hold 9 more.
    const Case cases[] = {
        {"from the middle", "\x1b[2;4Hx" + huge, 0, {"", "   xxxxxxx", "xxxxxxxxxx", "xxxxxxxxxx"}},
        {"again at the end: one line",
         "\x1b[2;4Hx" + huge + huge,
         1,
         {"   xxxxxxx", "xxxxxxxxxx", "xxxxxxxxxx", "xxxxxxxxxx"}},
        {"every further repeat: one line",
         "\x1b[4;1H" + std::string(10, 'x') + huge + huge + huge,
         3,
         {"xxxxxxxxxx", "xxxxxxxxxx", "xxxxxxxxxx", "xxxxxxxxxx"}},
        {"near the bottom: one line at most", "\x1b[4;2Hx" + huge, 1, {"", "", " xxxxxxxxx", "xx"}},
        {"wide characters",
         "\x1b[3;1H\xe4\xb8\xad" + huge,
         0,
         {"", "", "\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad",
          "\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad"}},
        {"a small count as asked", "\x1b[4;8Hx\x1b[2b", 0, {"", "", "", "       xxx"}},
        {"a small count wraps", "\x1b[4;8Hx\x1b[4b", 1, {"", "", "       xxx", "xx"}},
    };
    for (const Case &c : cases) {
        Terminal t(100);
        t.resize(10, 4);
        feed(t, c.bytes);
        EXPECT_EQ(t.buffer().scrollBack(), c.scrollBack) << c.what;
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(row(t, r), c.rows[static_cast<std::size_t>(r)]) << c.what << ", row " << r;
    }
}

TEST(Terminal, UnicodeV11Widths) {
    // Pairs of code point and expected cells: 0 for controls and combining marks, 2 for wide
    // characters, and 1 for the rest, up to the last code point, 0x10FFFF.
    const std::pair<char32_t, int> cases[] = {
        {0x301, 0},  {0x7, 0},    {0x61, 1},   {0xE9, 1},    {0x4E2D, 2},  {0x1F600, 2},  {0xE0041, 0}, {0x1160, 0},
        {0xAC00, 2}, {0xFF01, 2}, {0x200B, 0}, {0x20000, 2}, {0x3FFFD, 2}, {0x10FFFF, 1}, {0x9F, 0},    {0xA0, 1}};
    for (auto [cp, w] : cases)
        EXPECT_EQ(UnicodeV11::wcwidth(cp), w) << std::hex << static_cast<unsigned>(cp);
}

TEST(Terminal, AltBufferKeepsMainTextAndCursor) {
    Terminal t;
    // Leaves the cursor at index 6 of row 4. Mode 1049 must bring it back there on leaving,
    // although the alternate screen moves its own cursor to 10;10.
    feed(t, "main\x1b[5;7H");
    feed(t, "\x1b[?1049h\x1b[HALT\x1b[10;10H");
    EXPECT_TRUE(t.isUsingAltBuffer());
    EXPECT_TRUE(t.inputModes().altBuffer);
    EXPECT_EQ(row(t, 0), "ALT");
    feed(t, "\x1b[?1049l");
    EXPECT_EQ(row(t, 0), "main");
    EXPECT_EQ(t.buffer().cursorX(), 6);
    EXPECT_EQ(t.buffer().cursorY(), 4);
    feed(t, "\x1b[?1049h");
    EXPECT_EQ(screen(t), "") << "1049 clears the alternate buffer";
    // Mode 47 goes out and back without clearing, so the x is still there; leaving with 1047
    // instead wipes the alternate buffer before the next entry.
    feed(t, "\x1b[Hx\x1b[?47l\x1b[?47h");
    EXPECT_EQ(row(t, 0), "x") << "47 only switches";
    feed(t, "\x1b[?1047l\x1b[?47h");
    EXPECT_EQ(screen(t), "") << "1047 reset clears";
}

// The alternate buffer has no scroll-back: rows a smaller screen pushes out
// while it is in use are dropped, so the view has nothing to scroll there.
TEST(Terminal, ShrinkingTheAlternateScreenDropsTheRowsAbove) {
    Terminal t;
    t.resize(20, 10);
    feed(t, "main\x1b[?1049h");
    // Writes row0 to row9 and leaves the cursor on the last row, so a cut to 5 rows has to push
    // out the top five.
    for (int i = 0; i < 10; ++i)
        feed(t, "\x1b[" + std::to_string(i + 1) + ";1Hrow" + std::to_string(i));
    t.resize(20, 5);
    EXPECT_EQ(t.altBuffer().height(), 5);
    EXPECT_EQ(t.buffer().scrollBack(), 0);
    EXPECT_EQ(screen(t), "row5\nrow6\nrow7\nrow8\nrow9");
    feed(t, "\x1b[?1049l");
    EXPECT_EQ(row(t, 0), "main");
    // The main buffer keeps its scroll-back through the same change.
    for (int i = 0; i < 20; ++i)
        feed(t, "\r\nline");
    t.resize(20, 3);
    EXPECT_GT(t.mainBuffer().scrollBack(), 0);
}

TEST(Terminal, InputModesFollowTheModes) {
    Terminal t;
    feed(t, "\x1b[?1h\x1b[?66h\x1b[?2004h\x1b[?1002h\x1b[?1006h\x1b[20h");
    // The reference is held across the feeds below, so the checks see the modes as they change.
    const InputModes &m = t.inputModes();
    EXPECT_TRUE(m.appCursorKeys && m.appKeypad && m.bracketedPaste && m.lineFeedMode);
    EXPECT_EQ(m.mouseMode, MouseMode::upDownScrollDrag);
    EXPECT_EQ(m.mouseReportMode, MouseReportMode::sgr);
    // ESC> undoes what ?66h set, and ?1000l ends the tracking that ?1002h began: the sequences
    // share one keypad flag and one mouse mode.
    feed(t, "\x1b>\x1b[?1l\x1b[?1000l\x1b[?1015h");
    EXPECT_FALSE(m.appKeypad || m.appCursorKeys);
    EXPECT_EQ(m.mouseMode, MouseMode::none);
    EXPECT_EQ(m.mouseReportMode, MouseReportMode::urxvt);
    // Resetting 1006 returns to normal reports even though urxvt was the format in use.
    feed(t, "\x1b=\x1b[?9h\x1b[?1006l\x1b[20l");
    EXPECT_TRUE(m.appKeypad);
    EXPECT_EQ(m.mouseMode, MouseMode::clickOnly);
    EXPECT_EQ(m.mouseReportMode, MouseReportMode::normal);
    EXPECT_FALSE(m.lineFeedMode);
    // One long parameter without a separator is expected to change the mouse mode from clickOnly
    // to upDownScroll.
    feed(t, "\x1b[?10061000h");
    EXPECT_EQ(m.mouseMode, MouseMode::upDownScroll);
}

TEST(Terminal, KeyAndMouseHandlersArePluggable) {
    Terminal t;
    Replies r(t);
    EXPECT_FALSE(t.keyInput(TerminalKey::arrowUp));
    // A string from the handler is sent and makes keyInput return true; nullopt means the key was
    // not handled. The flags are shift, alt and ctrl, so the first press below gives ESC[A with S
    // and C added.
    t.keyHandler = [](TerminalKey k, bool shift, bool, bool ctrl,
                      const InputModes &m) -> std::optional<std::u32string> {
        if (k != TerminalKey::arrowUp)
            return std::nullopt;
        return std::u32string(m.appCursorKeys ? U"\x1bOA" : U"\x1b[A") + (shift ? U"S" : U"") + (ctrl ? U"C" : U"");
    };
    EXPECT_TRUE(t.keyInput(TerminalKey::arrowUp, true, false, true));
    feed(t, "\x1b[?1h");
    EXPECT_TRUE(t.keyInput(TerminalKey::arrowUp));
    EXPECT_EQ(r.all, U"\x1b[ASC\x1bOA");

    // Starts at -1 to show that the handler ran, since mouseInput returns false both without a
    // handler and when the handler gives nullopt.
    int screenRow = -1;
    t.mouseHandler = [&](TerminalMouseButton, TerminalMouseButtonState, CellOffset, int row,
                         const InputModes &) -> std::optional<std::u32string> {
        screenRow = row;
        return std::nullopt;
    };
    // On 24 rows, 23 line feeds reach the bottom and 7 more scroll. The position passed below
    // counts from the top of the ring, 7 + 3, and the handler must get screen row 3.
    for (int i = 0; i < 30; ++i)
        feed(t, "\r\n");
    EXPECT_FALSE(
        t.mouseInput(TerminalMouseButton::left, TerminalMouseButtonState::down, {0, t.buffer().scrollBack() + 3}));
    EXPECT_EQ(screenRow, 3);
}

// A normal-mode report past column 95 holds values above 127: xterm sends them
// as bytes, so they must not be encoded as characters (two bytes each in UTF-8).
TEST(Terminal, LegacyMouseReportsBeyondAsciiGoOutAsBytes) {
    // Connects the library's default mouse handler. The row comes from the screen row, not from
    // p.y, which counts scroll-back lines as well.
    auto wire = [](Terminal &t) {
        t.mouseHandler = [](TerminalMouseButton b, TerminalMouseButtonState st, CellOffset p, int row,
                            const InputModes &m) -> std::optional<std::u32string> {
            return defaultMouseHandler().call({b, st, ScreenCell{p.x, row}, m});
        };
    };
    Terminal t;
    t.resize(300, 10);
    wire(t);
    Replies r(t);
    std::string raw;
    t.onRawOutput = [&](std::string_view bytes) { raw += bytes; };
    feed(t, "\x1b[?1000h");
    EXPECT_TRUE(t.mouseInput(TerminalMouseButton::left, TerminalMouseButtonState::down, {199, 0}));
    // Values are sent plus 32, counting from 1: index 199 is column 200, giving 232 or 0xe8, and
    // row 1 gives 0x21. The 0x20 is the left button, 0.
    EXPECT_EQ(raw, std::string("\x1b[M\x20\xe8\x21"));
    EXPECT_EQ(r.all, U"");
    raw.clear();
    // Within ASCII, or in another encoding, the report is text as before.
    EXPECT_TRUE(t.mouseInput(TerminalMouseButton::left, TerminalMouseButtonState::down, {9, 0}));
    // SGR writes the column as decimal 200, and mode 1005 sends 232 as the character U+00E8, so
    // both are text and go to onOutput.
    feed(t, "\x1b[?1006h");
    EXPECT_TRUE(t.mouseInput(TerminalMouseButton::left, TerminalMouseButtonState::down, {199, 0}));
    feed(t, "\x1b[?1005h");
    EXPECT_TRUE(t.mouseInput(TerminalMouseButton::left, TerminalMouseButtonState::down, {199, 0}));
    EXPECT_EQ(raw, "");
    EXPECT_EQ(r.all, U"\x1b[M\x20\x2a\x21\x1b[<0;200;1M\x1b[M\x20\u00e8\x21");

    // Without the byte callback the values go to onOutput as code points.
    Terminal plain;
    plain.resize(300, 10);
    wire(plain);
    Replies p(plain);
    feed(plain, "\x1b[?1000h");
    EXPECT_TRUE(plain.mouseInput(TerminalMouseButton::left, TerminalMouseButtonState::down, {199, 0}));
    EXPECT_EQ(p.all, U"\x1b[M\x20\u00e8\x21");
}

TEST(Terminal, ListenersOncePerWrite) {
    Terminal t;
    int a = 0, b = 0;
    // Only the addresses serve as keys; the values are not read.
    int key1, key2;
    t.addListener(&key1, [&] { ++a; });
    t.addListener(&key1, [&] { a += 100; }); // same key: kept once
    t.addListener(&key2, [&] { ++b; });
    // Several lines and a colour change in one write still notify once. A count of 1 also shows
    // that the first callback under key1 was kept, as the second would have added 100.
    feed(t, "lots\r\nof\r\ntext\x1b[31m");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    t.removeListener(&key2);
    feed(t, "x");
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
}

TEST(Terminal, Utf8AcrossChunks) {
    const std::string text = "a\xe4\xb8\xad\xf0\x9f\x98\x80\xc3\xa9z";
    // Tries all cuts of the 11 bytes, including those inside a character and the two at the ends
    // that make one chunk empty.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        Terminal t;
        t.writeUtf8(text.substr(0, cut));
        t.writeUtf8(text.substr(cut));
        EXPECT_EQ(row(t, 0), text) << cut;
    }
    Terminal bad;
    // Each broken part becomes U+FFFD: one for 0xff, one for 0xc3 with the bracket after it kept,
    // one for the cut three-byte character, and three for the encoded surrogate, one per byte. The
    // literals are split because b and c would be read as hex digits.
    bad.writeUtf8("a\xff\xc3(\xe4\xb8"
                  "b\xed\xa0\x80"
                  "c");
    EXPECT_EQ(row(bad, 0), "a\xef\xbf\xbd\xef\xbf\xbd(\xef\xbf\xbd"
                           "b\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
                           "c");
    Terminal raw;
    // Code points written directly skip UTF-8 decoding, so a value beyond Unicode and a lone
    // surrogate have to be replaced here too.
    raw.write(std::u32string{U'a', static_cast<char32_t>(0x7FFFFFFF), static_cast<char32_t>(0xD800), U'b'});
    EXPECT_EQ(row(raw, 0), "a\xef\xbf\xbd\xef\xbf\xbd"
                           "b");
}

TEST(Terminal, FullResetKeepsOnlyTheScrollBack) {
    Terminal t;
    t.resize(10, 3);
    // Five lines on a screen of three rows put old1 and old2 in the scroll-back.
    feed(t, "old1\r\nold2\r\nold3\r\nold4\r\nscreen");
    ASSERT_EQ(t.buffer().scrollBack(), 2);
    // Moves the modes checked below away from their defaults and enters the alternate screen last,
    // so the reset has to bring back the main one as well.
    feed(t, "\x1b[1;31;44m\x1b[?1h\x1b=\x1b[?2004h\x1b[?1002h\x1b[?1006h\x1b[?25l\x1b[?7l\x1b[4h\x1b[20h\x1b[?1049h");
    feed(t, "\x1b"
            "c");
    EXPECT_FALSE(t.isUsingAltBuffer());
    EXPECT_EQ(t.buffer().scrollBack(), 2) << "the scroll-back stays";
    EXPECT_EQ(t.buffer().lines()[0].toUtf8(), "old1");
    EXPECT_EQ(screen(t), "");
    EXPECT_EQ(t.cursor(), CursorStyle{});
    const InputModes &m = t.inputModes();
    EXPECT_FALSE(m.appCursorKeys || m.appKeypad || m.bracketedPaste || m.lineFeedMode || m.altBuffer);
    EXPECT_EQ(m.mouseMode, MouseMode::none);
    EXPECT_EQ(m.mouseReportMode, MouseReportMode::normal);
    EXPECT_TRUE(t.cursorVisibleMode() && t.autoWrapMode());
    EXPECT_FALSE(t.insertMode() || t.originMode());
    // Leaving 1049 would restore the cursor saved on entry, so this shows whether the reset
    // dropped that too.
    feed(t, "\x1b[?1049l");
    EXPECT_EQ(screen(t), "") << "the saved cursor and screen are gone as well";
    EXPECT_EQ(t.buffer().cursorX(), 0);
}

// Blanks made by scrolling, inserting, deleting and erasing take the current
// background: 'b' marks a cell in blue, '.' one in the default colour.
TEST(Terminal, BlanksTakeTheBackground) {
    struct Case {
        const char *name;
        const char *bytes;
        int row;
        std::string backgrounds;
    };
    const std::string blue(20, 'b');
    // Colour 44 is named colour 4. A line feed at the bottom margin makes its blank there, at
    // index 3 for the region 2 to 4. In eraseChars 3G is index 2 and two cells are erased, so only
    // 2 and 3 turn blue. The last case resets the pen before scrolling, so the new row must be
    // default.
    const Case cases[] = {
        {"lineFeedAtBottom", "\x1b[6;1H\x1b[44m\n", 5, blue},
        {"lineFeedInRegion", "\x1b[2;4r\x1b[4;1H\x1b[44m\n", 3, blue},
        {"reverseIndexAtTop", "\x1b[44m\x1bM", 0, blue},
        {"insertLine", "\x1b[2;1H\x1b[44m\x1b[L", 1, blue},
        {"deleteLine", "\x1b[44m\x1b[M", 5, blue},
        {"scrollUp", "\x1b[44m\x1b[S", 5, blue},
        {"scrollDown", "\x1b[44m\x1b[T", 0, blue},
        {"eraseLineRight", "abc\x1b[44m\x1b[2G\x1b[K", 0, "." + std::string(19, 'b')},
        {"eraseChars", "\x1b[44m\x1b[3G\x1b[2X", 0, "..bb" + std::string(16, '.')},
        {"penResetBeforeLineFeed", "\x1b[44m\x1b[m\x1b[6;1H\n", 5, std::string(20, '.')},
    };
    for (const Case &c : cases) {
        Terminal t;
        t.resize(20, 6);
        feed(t, c.bytes);
        std::string got;
        const BufferLine &line = t.buffer().screenLine(c.row);
        // A '?' stands for a background that is neither blue nor default, so a wrong colour shows
        // in the failure text.
        for (int x = 0; x < 20; ++x)
            got += line.getBackground(x) == CellColor::named(4) ? 'b' : line.getBackground(x) == 0 ? '.' : '?';
        EXPECT_EQ(got, c.backgrounds) << c.name;
    }
}
