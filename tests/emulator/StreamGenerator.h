/*
 * Builds random terminal output for tests from a generator the caller owns and seeds, so the same
 * starting state gives the same bytes within one build. Pieces are joined with nothing between
 * them, so one that stops inside a sequence or character takes in the start of the next. The
 * caller's generator moves on with the draws.
 */
#pragma once

#include <random>
#include <string>
#include <vector>

namespace tolvex::emu::test {

// Random but realistic terminal output: text, controls and the sequences the
// parser knows, plus broken and unknown ones.
inline std::string randomStream(std::mt19937 &rng, int pieces) {
    // Literals such as "\x1b" "7" are split because a hex escape takes all hex digits after it,
    // and 7, 8, D and E are hex digits.
    static const std::vector<std::string> fixed = {
        "\r\n",
        "\n",
        "\r",
        "\t",
        "\b",
        "\x07",
        "\x0e",
        "\x0f",
        "\x1b(0",
        "\x1b(B",
        "\x1b)0",
        "\x1b"
        "7",
        "\x1b"
        "8",
        "\x1b"
        "D",
        "\x1b"
        "E",
        "\x1bM",
        "\x1bH",
        "\x1b=",
        "\x1b>",
        "\x1b[K",
        "\x1b[1K",
        "\x1b[2K",
        "\x1b[J",
        "\x1b[1J",
        "\x1b[2J",
        "\x1b[3J",
        "\x1b[m",
        "\x1b[1;31m",
        "\x1b[38;5;196m",
        "\x1b[48;2;1;2;3m",
        "\x1b[7m",
        "\x1b[?1049h",
        "\x1b[?1049l",
        "\x1b[?47h",
        "\x1b[?47l",
        "\x1b[?1047l",
        "\x1b[?1048h",
        "\x1b[?1048l",
        "\x1b[?6h",
        "\x1b[?6l",
        "\x1b[?7l",
        "\x1b[?7h",
        "\x1b[20h",
        "\x1b[20l",
        "\x1b[?2004h",
        "\x1b[?1000h",
        "\x1b[3g",
        "\x1b[g",
        "\x1b[6n",
        "\x1b[c",
        "\x1b[>c",
        "\x1b[5n",
        "\x1b[18t",
        "\x1b]0;title\x07",
        "\x1b]2;x\x1b\\",
        "\x1bP+q544e\x1b\\",
        "\x1b[2 q",
        "\x1b[?25l",
        "\x1b[?25h",
        "\x1bZ",
        "\x1b\x1b",
        "\x1b[31",
        "\x1b]",
        "\x18",
        "\x1a",
        "\xe4\xb8\xad",
        "\xf0\x9f\x98\x80",
        "e\xcc\x81",
        "\xc3\xa9",
        "\xff",
        "\xe4\xb8",
        "\x1b[b",
        "\x1b[5b",
        "\x1b[8;10;30t",
        "\x1b[8;12;45t",
        "\x1b[r",
        "\x1b[>4;2m",
    };
    // Gives 0 to hi - 1, so zero parameters occur too.
    auto num = [&](int hi) { return std::to_string(rng() % static_cast<unsigned>(hi)); };
    std::string s;
    for (int i = 0; i < pieces; ++i) {
        // Text has two of the six cases, so about a third of the pieces are printable ASCII, from
        // space (32) to '~' (32 + 94).
        switch (rng() % 6) {
        case 0:
        case 1: {
            const int n = 1 + static_cast<int>(rng() % 40);
            for (int k = 0; k < n; ++k)
                s += static_cast<char>(' ' + rng() % 95);
            break;
        }
        case 2: s += fixed[rng() % fixed.size()]; break;
        case 3: {
            // The - 1 below keeps the string's closing NUL from being drawn as a final byte.
            static const char finals[] = "@ABCDEFGHJKLMPSTXdfr";
            s += "\x1b[" + num(30) + ";" + num(90) + finals[rng() % (sizeof finals - 1)];
            break;
        }
        // The two margins are drawn independently, so the top can be at or below the bottom, as in
        // 5;2.
        case 4: s += "\x1b[" + num(6) + ";" + num(12) + "r"; break;
        default: s += "\x1b[" + num(30) + ";" + num(90) + "H"; break;
        }
    }
    return s;
}

} // namespace tolvex::emu::test
