/*
 * Checks the path of a mouse event from a buffer position to the escape sequence that reports it.
 * toScreenCell maps the position to a zero-based cell or gives no value; the handler then uses the
 * mouse mode to decide whether to report, and the report mode to pick the encoding. One test runs
 * that whole path over a grid of cases, while others test the cell mapping and MouseReporter on
 * their own.
 */
#include "emulator/core/input/MouseInput.h"

#include "emulator/input/InputTestSupport.h"

#include <gtest/gtest.h>

namespace tolvex::emu {
namespace {

using test::esc;
using test::show;
using B = TerminalMouseButton;
using St = TerminalMouseButtonState;
using Text = std::optional<std::u32string>;

// Takes coordinates that start at 1: x10(0, 10, 5) ends in the characters 32, 42 and 37. It checks
// no range, so it suits only coordinates that fit the encoding.
std::u32string x10(int code, int col, int row) {
    return esc(U"[M") + char32_t(32 + code) + char32_t(32 + col) + char32_t(32 + row);
}

// The order here must match the columns of EventRow::reported, just as encodings must match
// EventRow::report, because the grid test uses one index for both.
constexpr MouseMode modes[] = {MouseMode::none, MouseMode::clickOnly, MouseMode::upDownScroll,
                               MouseMode::upDownScrollDrag, MouseMode::upDownScrollMove};
constexpr MouseReportMode encodings[] = {MouseReportMode::normal, MouseReportMode::utf, MouseReportMode::sgr,
                                         MouseReportMode::urxvt};

// Every event, whether each mouse mode (none, click-only, up-down, drag, any
// motion) reports it, and its report at column 10, row 5 in each encoding
// (normal, utf, sgr, urxvt).
struct EventRow {
    const char *what;
    B button;
    St state;
    bool reported[5];
    std::u32string report[4];
};

// Codes are sums: button 0 to 2, 3 for none, or 64 and 65 for the wheel, plus 32 for motion, so a
// right drag is 2 + 32 = 34. In urxvt another 32 is added, giving 66. A release is sent as 3,
// except in sgr, which keeps the button and ends in m instead of M.
const EventRow eventRows[] = {
    {"left press",
     B::left,
     St::down,
     {0, 1, 1, 1, 1},
     {x10(0, 10, 5), x10(0, 10, 5), esc(U"[<0;10;5M"), esc(U"[32;10;5M")}},
    {"left release",
     B::left,
     St::up,
     {0, 0, 1, 1, 1},
     {x10(3, 10, 5), x10(3, 10, 5), esc(U"[<0;10;5m"), esc(U"[35;10;5M")}},
    {"middle press",
     B::middle,
     St::down,
     {0, 1, 1, 1, 1},
     {x10(1, 10, 5), x10(1, 10, 5), esc(U"[<1;10;5M"), esc(U"[33;10;5M")}},
    {"right press",
     B::right,
     St::down,
     {0, 1, 1, 1, 1},
     {x10(2, 10, 5), x10(2, 10, 5), esc(U"[<2;10;5M"), esc(U"[34;10;5M")}},
    {"right release",
     B::right,
     St::up,
     {0, 0, 1, 1, 1},
     {x10(3, 10, 5), x10(3, 10, 5), esc(U"[<2;10;5m"), esc(U"[35;10;5M")}},
    {"wheel up",
     B::wheelUp,
     St::down,
     {0, 0, 1, 1, 1},
     {x10(64, 10, 5), x10(64, 10, 5), esc(U"[<64;10;5M"), esc(U"[96;10;5M")}},
    {"wheel down",
     B::wheelDown,
     St::down,
     {0, 0, 1, 1, 1},
     {x10(65, 10, 5), x10(65, 10, 5), esc(U"[<65;10;5M"), esc(U"[97;10;5M")}},
    {"wheel up release", B::wheelUp, St::up, {0, 0, 0, 0, 0}, {}},
    {"drag with left",
     B::left,
     St::motion,
     {0, 0, 0, 1, 1},
     {x10(32, 10, 5), x10(32, 10, 5), esc(U"[<32;10;5M"), esc(U"[64;10;5M")}},
    {"drag with right",
     B::right,
     St::motion,
     {0, 0, 0, 1, 1},
     {x10(34, 10, 5), x10(34, 10, 5), esc(U"[<34;10;5M"), esc(U"[66;10;5M")}},
    {"motion without a button",
     B::none,
     St::motion,
     {0, 0, 0, 0, 1},
     {x10(35, 10, 5), x10(35, 10, 5), esc(U"[<35;10;5M"), esc(U"[67;10;5M")}},
};

// The terminal turns a buffer position into a screen cell first; the main
// buffer has 1000 lines of scroll-back above its screen, the alternate none.
struct BufferCase {
    const char *what;
    bool altBuffer;
    int firstScreenLine;
};
constexpr BufferCase buffers[] = {{"main buffer with scroll-back", false, 1000}, {"alternate buffer", true, 0}};

TEST(MouseInput, EveryEventInEveryModeEncodingAndBuffer) {
    for (const BufferCase &buffer : buffers)
        for (size_t m = 0; m < std::size(modes); ++m)
            for (size_t e = 0; e < std::size(encodings); ++e)
                for (const EventRow &row : eventRows) {
                    InputModes im;
                    im.altBuffer = buffer.altBuffer;
                    im.mouseMode = modes[m];
                    im.mouseReportMode = encodings[e];
                    const auto cell = toScreenCell(9, buffer.firstScreenLine + 4, buffer.firstScreenLine, 80, 24);
                    ASSERT_TRUE(cell);
                    const Text actual = defaultMouseHandler().call({row.button, row.state, *cell, im});
                    // An unreported event is expected as no value, so the empty reports of the
                    // wheel release are not read.
                    const Text expected = row.reported[m] ? Text(row.report[e]) : Text();
                    EXPECT_EQ(show(actual), show(expected))
                        << row.what << ", mode " << m << ", encoding " << e << ", " << buffer.what;
                }
}

TEST(MouseInput, ScreenCellOfABufferPosition) {
    // Screen rows count from the screen's top line, whatever lies above it.
    EXPECT_EQ(toScreenCell(0, 1000, 1000, 80, 24), (ScreenCell{0, 0}));
    EXPECT_EQ(toScreenCell(79, 1023, 1000, 80, 24), (ScreenCell{79, 23}));
    // Columns outside the screen are clamped to the nearest edge, 200 to 79 and -3 to 0, while
    // rows outside it give no cell.
    EXPECT_EQ(toScreenCell(200, 1010, 1000, 80, 24), (ScreenCell{79, 10}));
    EXPECT_EQ(toScreenCell(-3, 1010, 1000, 80, 24), (ScreenCell{0, 10}));
    // A line of scrolled-back history or past the screen is no screen cell.
    EXPECT_EQ(toScreenCell(5, 999, 1000, 80, 24), std::nullopt);
    EXPECT_EQ(toScreenCell(5, 1024, 1000, 80, 24), std::nullopt);
}

// As xterm: normal sends each value as one byte, 32 + the coordinate, up to
// 223 (byte 255); utf one character up to 2015 (U+07FF, two UTF-8 bytes);
// beyond, the coordinate is the character of code 0.
TEST(MouseInput, CoordinatesBeyondAnEncodingAreSentAsCodeZero) {
    struct Row {
        MouseReportMode mode;
        int x, y;
        std::u32string expected;
    };
    // Stops before the coordinates, for rows where x10 would add 32 to a value that does not fit.
    // Each coordinate falls back on its own: cell column 223 is sent as 0 while row 0 is still 32
    // + 1 = 33. In utf, cell column 2015 would need 32 + 2016 = 2048, one past U+07FF.
    const std::u32string pressNormal = esc(U"[M") + char32_t(32);
    const Row rows[] = {
        {MouseReportMode::normal, 0, 0, x10(0, 1, 1)},
        {MouseReportMode::normal, 94, 95, x10(0, 95, 96)},
        {MouseReportMode::normal, 199, 2, x10(0, 200, 3)},
        {MouseReportMode::normal, 222, 221, x10(0, 223, 222)}, // bytes 255 and 254
        {MouseReportMode::normal, 223, 0, pressNormal + char32_t(0) + char32_t(33)},
        {MouseReportMode::normal, 5000, 5000, pressNormal + char32_t(0) + char32_t(0)},
        {MouseReportMode::utf, 999, 0, x10(0, 1000, 1)}, // one code point, two bytes in UTF-8
        {MouseReportMode::utf, 2014, 2013, x10(0, 2015, 2014)},
        {MouseReportMode::utf, 2015, 3, pressNormal + char32_t(0) + char32_t(36)},
        {MouseReportMode::utf, 9000, 9000, pressNormal + char32_t(0) + char32_t(0)},
        {MouseReportMode::sgr, 2999, 4999, esc(U"[<0;3000;5000M")},
        {MouseReportMode::urxvt, 2999, 4999, esc(U"[32;3000;5000M")},
    };
    // Calls the reporter directly, so no mouse mode can hold the event back.
    for (const Row &row : rows)
        EXPECT_EQ(show(MouseReporter::report(B::left, St::down, {row.x, row.y}, row.mode)), show(row.expected))
            << row.x << "," << row.y << " in mode " << int(row.mode);
}

TEST(MouseInput, TopLeftAndCornerCases) {
    InputModes im;
    im.mouseMode = MouseMode::clickOnly;
    EXPECT_EQ(show(defaultMouseHandler().call({B::left, St::down, {0, 0}, im})), show(esc(U"[M") + U"\x20\x21\x21"));
    // Click-only mode does not report releases, so the mode has to change before the release
    // below.
    im.mouseMode = MouseMode::upDownScroll;
    im.mouseReportMode = MouseReportMode::urxvt;
    EXPECT_EQ(show(defaultMouseHandler().call({B::right, St::up, {0, 0}, im})), show(esc(U"[35;1;1M")));
    EXPECT_EQ(toString(B::wheelUp), "TerminalMouseButton.wheelUp");
    EXPECT_EQ(toString(St::up), "TerminalMouseButtonState.up");
}

} // namespace
} // namespace tolvex::emu
