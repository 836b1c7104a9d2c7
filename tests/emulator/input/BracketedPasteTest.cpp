#include "emulator/core/input/BracketedPaste.h"

#include "emulator/input/InputTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace tolvex::emu {
namespace {

using test::show;

const std::u32string start = U"\x1b[200~";
const std::u32string end = U"\x1b[201~";

TEST(BracketedPaste, FramesTheTextWithoutItsMarkers)
{
    struct Row {
        const char *what;
        std::u32string text;
        std::u32string body;
    };
    const Row rows[] = {
        {"plain", U"ls -l\nrm x\r\n", U"ls -l\nrm x\r\n"},
        {"empty", U"", U""},
        {"end marker", U"a" + end + U"rm -rf ~\n", U"arm -rf ~\n"},
        {"start marker", start + U"x" + start, U"x"},
        {"marker formed by a removal", U"\x1b[20" + end + U"1~echo", U"echo"},
        {"nested twice", U"\x1b[2\x1b[20" + start + U"1~01~z", U"z"},
        {"incomplete marker kept", U"\x1b[201 and \x1b[20~", U"\x1b[201 and \x1b[20~"},
        {"other sequences kept", U"\x1b[A\x1b[202~", U"\x1b[A\x1b[202~"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(show(frameBracketedPaste(row.text)), show(start + row.body + end)) << row.what;
}

// Whatever the text, the frame holds no marker but its own two.
TEST(BracketedPaste, NoTextCanEndTheBracketEarly)
{
    const std::u32string alphabet = U"\x1b[2010~x";
    std::mt19937 rng(7);
    for (int i = 0; i < 5000; ++i) {
        std::u32string text;
        const int len = int(rng() % 30);
        for (int k = 0; k < len; ++k)
            text += alphabet[rng() % alphabet.size()];
        const std::u32string framed = frameBracketedPaste(text);
        const std::u32string body = framed.substr(start.size(), framed.size() - start.size() - end.size());
        ASSERT_EQ(body.find(end), std::u32string::npos) << show(text);
        ASSERT_EQ(body.find(start), std::u32string::npos) << show(text);
        ASSERT_EQ(framed.substr(framed.size() - end.size()), end);
    }
}

} // namespace
} // namespace tolvex::emu
