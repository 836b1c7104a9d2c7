#pragma once

// Independent terminals to compare with: tmux (run as a process, one private
// server socket per test binary) and libvterm (linked into the tests only).

#include "emulator/core/Terminal.h"

#include <string>
#include <vector>

namespace tolvex::emu::test {

struct Screen {
    std::vector<std::string> rows; // trailing blanks trimmed
    int cursorX = 0;
    int cursorY = 0;
    bool ok = true;
    std::string text() const
    {
        std::string s;
        for (const auto &r : rows)
            s += r + "\n";
        return s + "cursor " + std::to_string(cursorX) + "," + std::to_string(cursorY);
    }
    friend bool operator==(const Screen &a, const Screen &b)
    {
        return a.rows == b.rows && a.cursorX == b.cursorX && a.cursorY == b.cursorY;
    }
};

struct OracleCase {
    std::string name;
    std::string bytes;
    int cols = 20;
    int rows = 6;
    // tmux's capture prints line-drawing cells as their ASCII letters.
    bool tmux = true;
};

Screen runOurs(const std::string &bytes, int cols, int rows);
Screen runVterm(const std::string &bytes, int cols, int rows);
// Runs every case in one tmux server, in parallel sessions.
std::vector<Screen> runTmux(const std::vector<OracleCase> &cases);
bool tmuxAvailable();

} // namespace tolvex::emu::test
