/*
 * Turns mouse events into the escape sequences a remote program reads. A handler first decides
 * from the mouse mode, the button and the state whether an event is reported at all, then
 * MouseReporter encodes it in the current report mode. The handlers keep no state, so one shared
 * instance serves all callers. Positions must already be screen cells, which toScreenCell makes
 * from buffer lines.
 */
#include "emulator/core/input/MouseInput.h"

#include <algorithm>
#include <array>

namespace tolvex::emu {

namespace {

using Button = TerminalMouseButton;
using State = TerminalMouseButtonState;

// As xterm: normal sends one byte per value (up to 255), utf one character of
// up to two UTF-8 bytes (U+07FF); a coordinate beyond is sent as code 0.
constexpr int normalMaxCoordinate = 0xff - 32;
constexpr int utfMaxCoordinate = 0x7ff - 32;

// Motion adds 32 to the button's code; a release is code 3 except in SGR,
// which names the button and marks the release by its final.
int eventCode(Button button, State state, bool sgr) {
    switch (state) {
    case State::down: return reportCode(button);
    case State::up: return sgr ? reportCode(button) : 3;
    // A drag with the left button gives 32 + 0 = 32, and a move with no button 32 + 3 = 35.
    case State::motion: return 32 + reportCode(button);
    }
    return 3;
}

void appendNumber(std::u32string &out, int n) {
    for (char c : std::to_string(n))
        out.push_back(char32_t(c));
}

// Keeps out the wheel, which has no release, and `none`, which cannot be dragged.
bool isRealButton(Button b) { return b == Button::left || b == Button::middle || b == Button::right; }

} // namespace

int reportCode(TerminalMouseButton button) {
    switch (button) {
    case Button::left: return 0;
    case Button::middle: return 1;
    case Button::right: return 2;
    // The wheel codes lie far above 2, so a test for codes below 3 picks out just the three real
    // buttons.
    case Button::wheelUp: return 64;
    case Button::wheelDown: return 65;
    case Button::none: return 3;
    }
    return 3;
}

bool isWheel(TerminalMouseButton button) { return button == Button::wheelUp || button == Button::wheelDown; }

std::string_view toString(TerminalMouseButton button) {
    // Indexed by the enum value, so the order must follow the enum's declaration.
    static constexpr std::array<std::string_view, 6> names = {
        "TerminalMouseButton.left",    "TerminalMouseButton.middle",    "TerminalMouseButton.right",
        "TerminalMouseButton.wheelUp", "TerminalMouseButton.wheelDown", "TerminalMouseButton.none"};
    return names[size_t(button)];
}

std::string_view toString(TerminalMouseButtonState state) {
    static constexpr std::array<std::string_view, 3> names = {
        "TerminalMouseButtonState.down", "TerminalMouseButtonState.up", "TerminalMouseButtonState.motion"};
    return names[size_t(state)];
}

std::optional<ScreenCell> toScreenCell(int column, int lineIndex, int firstScreenLine, int columns, int rows) {
    const int row = lineIndex - firstScreenLine;
    if (row < 0 || row >= rows || columns <= 0)
        return std::nullopt;
    return ScreenCell{std::clamp(column, 0, columns - 1), row};
}

std::optional<std::u32string> ClickMouseHandler::call(const TerminalMouseEvent &event) const {
    // The code test drops the wheel (64, 65) and `none` (3) in one step.
    if (event.modes.mouseMode != MouseMode::clickOnly || event.state != State::down || reportCode(event.button) >= 3)
        return std::nullopt;
    return MouseReporter::report(event.button, event.state, event.position, event.modes.mouseReportMode);
}

std::optional<std::u32string> UpDownMouseHandler::call(const TerminalMouseEvent &event) const {
    const MouseMode mode = event.modes.mouseMode;
    if (mode != MouseMode::upDownScroll && mode != MouseMode::upDownScrollDrag && mode != MouseMode::upDownScrollMove)
        return std::nullopt;
    bool reported = false;
    switch (event.state) {
    // A wheel step arrives as a press, so it passes here.
    case State::down: reported = event.button != Button::none; break;
    case State::up: reported = isRealButton(event.button); break;
    case State::motion:
        // A drag needs a real button; the any-motion mode also takes `none`. In plain upDownScroll
        // both halves are false, so motion is dropped.
        reported = (mode == MouseMode::upDownScrollDrag && isRealButton(event.button)) ||
                   (mode == MouseMode::upDownScrollMove && !isWheel(event.button));
        break;
    }
    if (!reported)
        return std::nullopt;
    return MouseReporter::report(event.button, event.state, event.position, event.modes.mouseReportMode);
}

std::optional<std::u32string> CascadeMouseHandler::call(const TerminalMouseEvent &event) const {
    static const ClickMouseHandler click;
    static const UpDownMouseHandler upDown;
    // The two handlers accept different mouse modes, so at most one of them answers an event.
    if (auto text = click.call(event))
        return text;
    return upDown.call(event);
}

const TerminalMouseHandler &defaultMouseHandler() {
    static const CascadeMouseHandler cascade;
    return cascade;
}

std::u32string MouseReporter::report(TerminalMouseButton button, TerminalMouseButtonState state, ScreenCell position,
                                     MouseReportMode mode) {
    // Cells count from 0 and reports from 1; a negative position is sent as 1.
    const int col = std::max(position.x, 0) + 1;
    const int row = std::max(position.y, 0) + 1;
    std::u32string out = U"\x1b[";
    switch (mode) {
    case MouseReportMode::normal:
    case MouseReportMode::utf: {
        const int max = mode == MouseReportMode::normal ? normalMaxCoordinate : utfMaxCoordinate;
        out += U'M';
        // The offset of 32 keeps the values clear of the control characters: a left press in the
        // top left cell sends 32, 33, 33.
        out += char32_t(32 + eventCode(button, state, false));
        out += col > max ? char32_t(0) : char32_t(32 + col);
        out += row > max ? char32_t(0) : char32_t(32 + row);
        break;
    }
    case MouseReportMode::sgr:
        out += U'<';
        // No offset is added here, though motion keeps its own 32. Releasing the right button at x
        // 4, y 9 gives ESC [ < 2 ; 5 ; 10 m.
        appendNumber(out, eventCode(button, state, true));
        out += U';';
        appendNumber(out, col);
        out += U';';
        appendNumber(out, row);
        out += state == State::up ? U'm' : U'M';
        break;
    case MouseReportMode::urxvt:
        // Decimal numbers need no coordinate limit, but the code keeps the offset: a left press
        // sends 32, a release 35.
        appendNumber(out, 32 + eventCode(button, state, false));
        out += U';';
        appendNumber(out, col);
        out += U';';
        appendNumber(out, row);
        out += U'M';
        break;
    }
    return out;
}

} // namespace tolvex::emu
