#include "emulator/utils/Utf8Decoder.h"

#include <gtest/gtest.h>

#include <string>

using namespace tolvex::emu;

// Long ASCII runs are decoded many bytes at a time: a multi-byte or a bad
// sequence at any place in such a run, and a write cut at any place, must
// give the same code points as the standard says.
TEST(Utf8Decoder, OddBytesAnywhereInLongAsciiRuns) {
    struct Case {
        const char *name;
        std::string bytes;
        std::u32string decoded;
    };
    const Case cases[] = {
        {"twoBytes", "\xc3\xa9", U"\u00e9"},
        {"threeBytes", "\xe4\xb8\xad", U"\u4e2d"},
        {"fourBytes", "\xf0\x9f\x98\x80", U"\U0001F600"},
        {"loneContinuation", "\x80", U"\uFFFD"},
        {"neverValid", "\xff", U"\uFFFD"},
        {"truncatedBeforeAscii", "\xe4\xb8", U"\uFFFD"},
        {"delAndControls", "\x7f\x1b\x01", U"\x7f\x1b\x01"},
    };
    const std::string ascii = "The quick brown fox jumps over the lazy dog 0123456789!";
    for (const Case &c : cases) {
        for (std::size_t at = 0; at <= 40; ++at) {
            const std::string bytes = ascii.substr(0, at) + c.bytes + ascii.substr(at);
            std::u32string expected(ascii.begin(), ascii.begin() + static_cast<std::ptrdiff_t>(at));
            expected += c.decoded;
            expected.append(ascii.begin() + static_cast<std::ptrdiff_t>(at), ascii.end());

            Utf8Decoder whole;
            std::u32string out;
            whole.decode(bytes, out);
            ASSERT_EQ(out, expected) << c.name << " at " << at;

            for (std::size_t cut = 1; cut < bytes.size(); cut += 7) {
                Utf8Decoder d;
                std::u32string parts;
                d.decode(std::string_view(bytes).substr(0, cut), parts);
                d.decode(std::string_view(bytes).substr(cut), parts);
                ASSERT_EQ(parts, expected) << c.name << " at " << at << " cut at " << cut;
            }
        }
    }
}
