/*
 * Feeds the same bytes to three terminals, ours, libvterm and a real tmux, and reduces each result
 * to a Screen, so that they can be compared as plain strings. A Screen holds the text of each row,
 * a style string for each row and the cursor; the tmux run fills in text and cursor but no styles.
 * Each case gets a fresh terminal or tmux session, so no screen state passes between cases.
 */
#include "Oracles.h"

#include "emulator/utils/Utf8Decoder.h"

#include <vterm.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tolvex::emu::test {

namespace {

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Must equal what cellStyle() returns for default colours without attributes, or addStyleRow() no
// longer cuts the trailing blanks.
const std::string kDefaultStyle = "d/d/";

// Row styles: trailing default cells are dropped.
void addStyleRow(Screen &s, std::vector<std::string> cells) {
    // Only the tail is cut; a default cell between styled ones stays and holds its place. Cells
    // i1/d/b, d/d/, i2/d/, d/d/ give "i1/d/b d/d/ i2/d/".
    while (!cells.empty() && cells.back() == kDefaultStyle)
        cells.pop_back();
    std::string row;
    for (const std::string &c : cells)
        row += (row.empty() ? "" : " ") + c;
    s.styles.push_back(row);
}

// Named and palette colours share the "i" form because libvterm has one kind of indexed colour.
// RGB must match the six digits of vtermColor(): 0xff8000 gives "#ff8000".
std::string ourColor(std::uint32_t word) {
    char buf[16];
    switch (CellColor::kind(word)) {
    case CellColor::kindNamed:
    case CellColor::kindPalette: return "i" + std::to_string(CellColor::value(word));
    case CellColor::kindRgb:
        std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(CellColor::value(word)));
        return buf;
    default: return "d";
    }
}

// libvterm marks a default colour with a flag on a value that is also indexed or RGB, so the
// default test has to come first.
std::string vtermColor(const VTermColor &c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return "d";
    if (VTERM_COLOR_IS_INDEXED(&c))
        return "i" + std::to_string(c.indexed.idx);
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.rgb.red, c.rgb.green, c.rgb.blue);
    return buf;
}

// libvterm's reading of a DEC special graphics letter, so tmux's capture
// (which marks line-drawing cells with SO and SI) is read by another
// terminal's table rather than ours.
std::string lineDrawingGlyph(char letter) {
    // Built once, on first use. The carriage return puts each letter into cell 0,0, where it is
    // read back, and the closing ESC ( B selects ASCII again.
    static std::array<std::string, 128> glyphs = [] {
        std::array<std::string, 128> g;
        VTerm *vt = vterm_new(1, 2);
        vterm_set_utf8(vt, 1);
        VTermScreen *scr = vterm_obtain_screen(vt);
        vterm_screen_reset(scr, 1);
        for (int c = 0x20; c < 0x7f; ++c) {
            const char seq[] = {'\r', '\x1b', '(', '0', static_cast<char>(c), '\x1b', '(', 'B'};
            vterm_input_write(vt, seq, sizeof seq);
            VTermScreenCell cell;
            vterm_screen_get_cell(scr, VTermPos{0, 0}, &cell);
            appendUtf8(g[static_cast<std::size_t>(c)], cell.chars[0] ? cell.chars[0] : U' ');
        }
        vterm_free(vt);
        return g;
    }();
    const auto i = static_cast<unsigned char>(letter);
    // Bytes outside 0x20 to 0x7e come back unchanged, so multi-byte UTF-8 text survives even while
    // graphics is on.
    return i >= 0x20 && i < 0x7f ? glyphs[i] : std::string(1, letter);
}

// A row of `capture-pane -e`: SGR sequences dropped, the letters between
// SO and SI read as line drawing. tmux writes a change only, so the state
// carries from one row to the next.
std::string tmuxRowText(const std::string &captured, bool &graphics) {
    std::string out;
    for (std::size_t i = 0; i < captured.size(); ++i) {
        const char c = captured[i];
        if (c == '\x1b') {
            if (i + 1 < captured.size() && captured[i + 1] == '[') {
                // The scan stops on the final byte and the loop's own step passes it: in ESC [ 1 m
                // A, i goes from 0 to 2, stops at m on 3, and A is read next.
                i += 2;
                while (i < captured.size() && !(captured[i] >= 0x40 && captured[i] <= 0x7e))
                    ++i;
            } else {
                ++i;
            }
        } else if (c == '\x0e') {
            graphics = true;
        } else if (c == '\x0f') {
            graphics = false;
        } else {
            out += graphics ? lineDrawingGlyph(c) : std::string(1, c);
        }
    }
    return rtrim(out);
}

} // namespace

// The letters keep one fixed order, so equal styles give equal strings: colour 1 on the default
// background, bold and underlined, is "i1/d/bu".
std::string cellStyle(const std::string &fg, const std::string &bg, bool bold, bool italic, bool underline, bool blink,
                      bool reverse, bool strike) {
    std::string s = fg + "/" + bg + "/";
    if (bold)
        s += 'b';
    if (italic)
        s += 'i';
    if (underline)
        s += 'u';
    if (blink)
        s += 'k';
    if (reverse)
        s += 'r';
    if (strike)
        s += 's';
    return s;
}

Screen runOurs(const std::string &bytes, int cols, int rows) {
    Terminal t;
    t.resize(cols, rows);
    t.writeUtf8(bytes);
    Screen s;
    for (int r = 0; r < rows; ++r) {
        const BufferLine &line = t.buffer().screenLine(r);
        s.rows.push_back(line.toUtf8());
        std::vector<std::string> cells;
        for (int c = 0; c < cols; ++c) {
            const std::uint32_t a = line.getAttributes(c);
            cells.push_back(cellStyle(ourColor(line.getForeground(c)), ourColor(line.getBackground(c)),
                                      a & CellAttr::bold, a & CellAttr::italic, a & CellAttr::underline,
                                      a & CellAttr::blink, a & CellAttr::inverse, a & CellAttr::strikethrough));
            // A wide character fills two columns but gives one style entry, here as in runVterm(),
            // so the style rows stay aligned.
            if (line.getWidth(c) == 2)
                ++c;
        }
        addStyleRow(s, std::move(cells));
    }
    s.cursorX = t.buffer().cursorX();
    s.cursorY = t.buffer().cursorY();
    return s;
}

Screen runVterm(const std::string &bytes, int cols, int rows) {
    VTerm *vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    VTermScreen *scr = vterm_obtain_screen(vt);
    // Needed before the input is written: without it libvterm's screen layer ignores a switch to
    // the alternate screen.
    vterm_screen_enable_altscreen(scr, 1);
    vterm_screen_reset(scr, 1);
    vterm_input_write(vt, bytes.data(), bytes.size());
    Screen s;
    for (int r = 0; r < rows; ++r) {
        std::string line;
        std::vector<std::string> cells;
        for (int c = 0; c < cols; ++c) {
            VTermScreenCell cell;
            vterm_screen_get_cell(scr, VTermPos{r, c}, &cell);
            const VTermScreenCellAttrs &a = cell.attrs;
            cells.push_back(cellStyle(vtermColor(cell.fg, true), vtermColor(cell.bg, false), a.bold, a.italic,
                                      a.underline != 0, a.blink, a.reverse, a.strike));
            // An empty cell, or libvterm's mark for the right half of a wide character, counts as
            // a space; trailing ones are trimmed below.
            if (cell.chars[0] == 0 || cell.chars[0] == static_cast<uint32_t>(-1)) {
                line += ' ';
                continue;
            }
            for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[k]; ++k)
                appendUtf8(line, cell.chars[k]);
            if (cell.width == 2)
                ++c;
        }
        s.rows.push_back(rtrim(line));
        addStyleRow(s, std::move(cells));
    }
    VTermPos cur;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &cur);
    s.cursorX = cur.col >= cols ? cols - 1 : cur.col;
    s.cursorY = cur.row;
    vterm_free(vt);
    return s;
}

bool tmuxAvailable() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

std::vector<Screen> runTmux(const std::vector<OracleCase> &cases) {
    static constexpr const char *kTmuxDone = "tvx-fed";
    std::vector<Screen> out(cases.size());
    static int run = 0;
    // Process id and call count keep the name unique, so test processes running side by side share
    // neither a tmux server nor a directory.
    const std::string sock = "tvx-diff-" + std::to_string(getpid()) + "-" + std::to_string(++run);
    const fs::path dir = fs::temp_directory_path() / sock;
    fs::create_directories(dir);
    const std::string tmux = "tmux -L " + sock + " -f /dev/null ";
    // One shell script drives everything: forking this (large) process once
    // instead of per tmux command keeps the run short.
    std::ostringstream script;
    script << "set -u\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string n = std::to_string(i);
        const fs::path f = dir / ("case" + n);
        std::ofstream(f, std::ios::binary) << cases[i].bytes;
        // Output processing off, so the bytes reach the pane exactly as written.
        // The title set after the bytes shows when tmux has read them all: it
        // handles a pane's output in order, and a title leaves the screen alone.
        const std::string inner =
            "stty -opost -echo; cat " + f.string() + "; printf \"\\033]2;" + kTmuxDone + "\\007\"; sleep 600";
        // All sessions start before the first is waited for, so the panes work at the same time.
        // The sleep holds each pane open after its bytes; otherwise the session would end before
        // the capture.
        script << tmux << "new-session -d -s c" << n << " -x " << cases[i].cols << " -y " << cases[i].rows << " '"
               << inner << "' || echo fail > " << (dir / ("fail" + n)).string() << "\n";
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string n = std::to_string(i);
        // Generous: a loaded machine runs many panes at once.
        script << "i=0; until [ \"$(" << tmux << "display -p -t c" << n << " '#{pane_title}')\" = " << kTmuxDone
               << " ]; do i=$((i+1)); [ $i -gt 600 ] && { echo fail > " << (dir / ("fail" + n)).string()
               << "; break; }; sleep 0.1; done\n";
        // Also runs after a timeout, which comes after 600 polls or about 60 seconds, but the fail
        // file then makes the case count as failed.
        script << tmux << "capture-pane -p -e -t c" << n << " > " << (dir / ("screen" + n)).string() << "\n";
        script << tmux << "display -p -t c" << n << " '#{cursor_x} #{cursor_y}' > " << (dir / ("cursor" + n)).string()
               << "\n";
    }
    script << tmux << "kill-server >/dev/null 2>&1\n";
    const fs::path sh = dir / "run.sh";
    // The temporary stream closes at the end of this statement, so the script is written out
    // before sh reads it.
    std::ofstream(sh) << script.str();
    std::system(("sh " + sh.string() + " >/dev/null 2>&1").c_str());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string n = std::to_string(i);
        if (fs::exists(dir / ("fail" + n)) || !fs::exists(dir / ("screen" + n))) {
            out[i].ok = false;
            continue;
        }
        std::ifstream rows(dir / ("screen" + n));
        std::string line;
        bool graphics = false;
        while (std::getline(rows, line))
            out[i].rows.push_back(tmuxRowText(line, graphics));
        out[i].rows.resize(static_cast<std::size_t>(cases[i].rows));
        std::ifstream cur(dir / ("cursor" + n));
        cur >> out[i].cursorX >> out[i].cursorY;
        // With a wrap pending after the last column, tmux reports the cursor one past the edge: 80
        // on 80 columns becomes 79.
        if (out[i].cursorX >= cases[i].cols)
            out[i].cursorX = cases[i].cols - 1;
    }
    fs::remove_all(dir);
    return out;
}

} // namespace tolvex::emu::test
