#pragma once

#include "emulator/core/input/InputModes.h"

#include <optional>
#include <string>
#include <string_view>

namespace tolvex::emu {

// Mouse reports, answered as code points like the key encodings.

// Each button carries its report code; the wheel steps are presses only.
// `none` is the pointer moving with no button held (reported in the
// any-motion mode only).
enum class TerminalMouseButton { left, middle, right, wheelUp, wheelDown, none };

enum class TerminalMouseButtonState { down, up, motion };

int reportCode(TerminalMouseButton button); // 0 1 2 64 65 3
bool isWheel(TerminalMouseButton button);

std::string_view toString(TerminalMouseButton button);     // "TerminalMouseButton.left"
std::string_view toString(TerminalMouseButtonState state); // "TerminalMouseButtonState.down"

// A cell on the visible screen: x the column, y the screen row, both from 0.
// Remote programs count rows from the top of the screen, so the terminal turns
// a line index of its buffer (scroll-back included) into a screen row, with
// toScreenCell, before it asks the mouse handlers.
struct ScreenCell {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenCell &) const = default;
};

// The screen cell of a buffer position: `lineIndex` counts lines of the buffer
// with its scroll-back, `firstScreenLine` is the index of the screen's top line
// (0 in the alternate buffer). None for a line outside the screen (scrolled-back
// history): a click there is not the remote program's business. The column is
// kept within the screen.
std::optional<ScreenCell> toScreenCell(int column, int lineIndex, int firstScreenLine, int columns, int rows);

// One mouse event; `modes` are the terminal's, and must outlive the event.
struct TerminalMouseEvent {
    TerminalMouseButton button;
    TerminalMouseButtonState state;
    ScreenCell position;
    const InputModes &modes;
};

class TerminalMouseHandler {
public:
    virtual ~TerminalMouseHandler() = default;
    // The report, or none when the current mouse mode does not report the event.
    virtual std::optional<std::u32string> call(const TerminalMouseEvent &event) const = 0;
};

// Click-only mode (DEC 9): presses of the real buttons, nothing else.
class ClickMouseHandler final : public TerminalMouseHandler {
public:
    std::optional<std::u32string> call(const TerminalMouseEvent &event) const override;
};

// Modes 1000, 1002 and 1003: presses, releases (not of the wheel) and wheel
// steps; motion with a button held in 1002 and 1003, any motion in 1003.
class UpDownMouseHandler final : public TerminalMouseHandler {
public:
    std::optional<std::u32string> call(const TerminalMouseEvent &event) const override;
};

// The click handler, then the up-down handler.
class CascadeMouseHandler final : public TerminalMouseHandler {
public:
    std::optional<std::u32string> call(const TerminalMouseEvent &event) const override;
};

const TerminalMouseHandler &defaultMouseHandler();

class MouseReporter {
public:
    // normal and utf: ESC [ M and three characters (32 + event code, column,
    // row); sgr: ESC [ < code ; column ; row M (m for a release); urxvt:
    // ESC [ 32+code ; column ; row M. Columns and rows count from 1. A
    // coordinate too large for its encoding (above 223 in normal, where each
    // value is one byte, above 2015 in utf) is sent as the character of code 0.
    static std::u32string report(TerminalMouseButton button, TerminalMouseButtonState state, ScreenCell position,
                                 MouseReportMode mode);
};

} // namespace tolvex::emu
