#pragma once

// Independent terminals to compare with: tmux (run as a process, one private
// server socket per test binary) and libvterm (linked into the tests only).

#include "emulator/core/Terminal.h"

#include <string>
#include <vector>

namespace tolvex::emu::test {

struct Screen {
    std::vector<std::string> rows; // trailing blanks trimmed
    // Per row, the colours and attributes of each cell as "fg/bg/attrs"
    // (cellStyle), blank-separated, trailing default cells trimmed. Filled
    // by runOurs and runVterm; tmux's capture has none.
    std::vector<std::string> styles;
    int cursorX = 0;
    int cursorY = 0;
    bool ok = true;
    // The styled rows, "row: cells", empty when every cell is default.
    std::string stylesText() const {
        std::string s;
        for (std::size_t r = 0; r < styles.size(); ++r) {
            if (!styles[r].empty())
                s += std::to_string(r) + ": " + styles[r] + "\n";
        }
        return s;
    }
    std::string text() const {
        std::string s;
        for (const auto &r : rows)
            s += r + "\n";
        return s + "cursor " + std::to_string(cursorX) + "," + std::to_string(cursorY);
    }
    friend bool operator==(const Screen &a, const Screen &b) {
        return a.rows == b.rows && a.cursorX == b.cursorX && a.cursorY == b.cursorY;
    }
};

struct OracleCase {
    std::string name;
    std::string bytes;
    int cols = 20;
    int rows = 6;
    // Compared with tmux, and with libvterm: false where that one is known to
    // differ from xterm (the case says how).
    bool tmux = true;
    bool vterm = true;
};

// A cell's colours and attributes as both terminals can show them: a colour
// is "d" (default), "iN" (palette index N, the 16 named colours included) or
// "#rrggbb"; attributes are letters: b bold, i italic, u underline (any
// style), k blink, r reverse, s strikethrough. Faint and invisible are left
// out: libvterm's screen cells do not carry them.
std::string cellStyle(const std::string &fg, const std::string &bg, bool bold, bool italic, bool underline, bool blink,
                      bool reverse, bool strike);

Screen runOurs(const std::string &bytes, int cols, int rows);
Screen runVterm(const std::string &bytes, int cols, int rows);
// Runs every case in one tmux server, in parallel sessions.
std::vector<Screen> runTmux(const std::vector<OracleCase> &cases);
bool tmuxAvailable();

} // namespace tolvex::emu::test
