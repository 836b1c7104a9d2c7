#pragma once

namespace tolvex::emu {

// Set by the remote program with DEC private modes 9, 1000-1003.
enum class MouseMode { none, clickOnly, upDownScroll, upDownScrollDrag, upDownScrollMove };

// Set by the remote program with DEC private modes 1005, 1006, 1015.
enum class MouseReportMode { normal, utf, sgr, urxvt };

// The terminal modes that the key and mouse encoders read. The terminal keeps
// one of these up to date; the encoders never see the rest of the terminal.
struct InputModes {
    bool lineFeedMode = false;   // ANSI mode 20
    bool appCursorKeys = false;  // DEC private mode 1
    bool appKeypad = false;      // DEC private mode 66, ESC = / ESC >
    bool bracketedPaste = false; // DEC private mode 2004
    bool altBuffer = false;      // the alternate buffer is in use
    MouseMode mouseMode = MouseMode::none;
    MouseReportMode mouseReportMode = MouseReportMode::normal;
};

} // namespace tolvex::emu
