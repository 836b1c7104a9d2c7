/*
 * Plays random byte streams through fresh terminals and requires the same result however the bytes
 * are split. play builds a terminal, lets the given callable feed it, then gathers both buffers
 * and the replies into an Outcome. The single-write run is the reference for the bytewise,
 * random-cut and code point runs of a round. One fixed seed drives the stream generator across the
 * rounds, so reproducing a failing round means drawing the earlier streams first.
 */
#include "StreamGenerator.h"
#include "TermHelpers.h"

#include <gtest/gtest.h>

using namespace tolvex::emu;
using namespace tolvex::emu::test;

namespace {

struct Outcome {
    std::vector<std::uint32_t> screen;
    // The buffer not showing when the stream ended: the main one if the stream left the alternate
    // buffer on.
    std::vector<std::uint32_t> altScreen;
    std::u32string replies;
};

template <class Feed>
Outcome play(Feed feedAll) {
    Terminal t(200);
    t.resize(30, 10);
    Outcome r;
    t.onOutput = [&](const std::u32string &s) { r.replies += s; };
    feedAll(t);
    r.screen = snapshot(t);
    // Read after the first snapshot, because the stream decides which buffer is showing; switching
    // to the other exposes it for the second snapshot.
    const bool alt = t.isUsingAltBuffer();
    if (alt)
        t.useMainBuffer();
    else
        t.useAltBuffer();
    r.altScreen = snapshot(t);
    return r;
}

} // namespace

// The screen after a stream is the same whichever way the stream is cut.
TEST(ChunkingProperty, SameScreenWhateverTheChunking) {
    std::mt19937 rng(20261215);
    for (int round = 0; round < 150; ++round) {
        const std::string bytes = randomStream(rng, 120);
        const Outcome whole = play([&](Terminal &t) { t.writeUtf8(bytes); });

        const Outcome bytewise = play([&](Terminal &t) {
            for (char c : bytes)
                t.writeUtf8(std::string_view(&c, 1));
        });
        ASSERT_EQ(whole.screen, bytewise.screen) << "round " << round;
        ASSERT_EQ(whole.altScreen, bytewise.altScreen) << "round " << round;
        ASSERT_EQ(whole.replies, bytewise.replies) << "round " << round;

        std::mt19937 cutter(static_cast<unsigned>(round));
        const Outcome randomCut = play([&](Terminal &t) {
            std::size_t off = 0;
            while (off < bytes.size()) {
                // Between 1 and 17, never 0, so the loop advances; substr shortens the last piece.
                const std::size_t n = 1 + cutter() % 17;
                t.writeUtf8(std::string_view(bytes).substr(off, n));
                off += n;
            }
        });
        ASSERT_EQ(whole.screen, randomCut.screen) << "round " << round;
        ASSERT_EQ(whole.replies, randomCut.replies) << "round " << round;

        // Code point chunks through write() as the session feeds decoded text.
        const std::u32string text = u32(bytes);
        const Outcome points = play([&](Terminal &t) {
            std::size_t off = 0;
            while (off < text.size()) {
                const std::size_t n = 1 + cutter() % 5;
                t.write(std::u32string_view(text).substr(off, n));
                off += n;
            }
        });
        ASSERT_EQ(whole.screen, points.screen) << "round " << round;
    }
}
