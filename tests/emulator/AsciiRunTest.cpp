#include "TermHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace tolvex::emu;
using namespace tolvex::emu::test;

// Runs of letters are written several cells at a time: a run of any length,
// ended by anything that is not printable ASCII, changes its own cells in
// the pen and no other, whether it comes in one write or byte by byte.
TEST(AsciiRun, RunChangesItsCellsAndNoOthers) {
    struct End {
        const char *name;
        std::string bytes;
        std::string shown; // what the end writes after the run, in the same pen
        std::size_t cells;
    };
    const End ends[] = {
        {"sgr", "\x1b[m", "", 0},
        {"cr", "\r", "", 0},
        {"del", "\x7f", "", 0},
        {"unitSeparator", "\x1f", "", 0},
        {"tildeThenControl", "~\x01", "~", 1},
        {"twoByte", "\xc3\xa9", "\xc3\xa9", 1},
        {"wide", "\xe4\xb8\xad", "\xe4\xb8\xad", 2},
    };
    const std::string before = "ABCDEFGHIJKLMNOPQRSTUVWX";
    // Controls that write nothing, so that the run has more text after it.
    const std::string tail = "\x1b[0m\x1b[0m\x1b[0m";
    for (const End &e : ends) {
        for (std::size_t n = 1; n <= 20; ++n) {
            const std::string input = "\x1b[31m" + before + "\r\x1b[44m" + std::string(n, 'x') + e.bytes + tail;
            const std::string label = std::string(e.name) + " after " + std::to_string(n);
            Terminal whole;
            whole.resize(30, 3);
            feed(whole, input);

            const std::size_t written = n + e.cells;
            const std::string expected = std::string(n, 'x') + e.shown + before.substr(std::min(written, before.size()));
            EXPECT_EQ(row(whole, 0), expected) << label;
            const BufferLine &line = whole.buffer().screenLine(0);
            for (int x = 0; x < static_cast<int>(before.size()); ++x) {
                const bool rewritten = x < static_cast<int>(written);
                EXPECT_EQ(line.getForeground(x), CellColor::named(1)) << label << " cell " << x;
                EXPECT_EQ(line.getBackground(x), rewritten ? CellColor::named(4) : 0u) << label << " cell " << x;
            }

            Terminal bytewise;
            bytewise.resize(30, 3);
            for (char c : input)
                feed(bytewise, std::string_view(&c, 1));
            EXPECT_EQ(snapshot(whole), snapshot(bytewise)) << label;
        }
    }
}

// A wide character just after the run keeps both its halves.
TEST(AsciiRun, WideCharacterAfterTheRunStaysWhole) {
    for (std::size_t n = 1; n <= 10; ++n) {
        Terminal t;
        t.resize(30, 3);
        feed(t, std::string(n, 'a') + "\xe4\xb8\xad" + "bcdefghij\r" + std::string(n, 'x') + "\x1b[m\x1b[m\x1b[m");
        EXPECT_EQ(row(t, 0), std::string(n, 'x') + "\xe4\xb8\xad" + "bcdefghij") << n;
        EXPECT_EQ(t.buffer().screenLine(0).getWidth(static_cast<int>(n)), 2) << n;
    }
}
