#include "core/common/util/SystemRandom.h"

#include <openssl/rand.h>

#include <algorithm>
#include <vector>

#include <signal.h>
#include <sys/time.h>

#include <gtest/gtest.h>

namespace tolvex {
namespace {

bool allZero(const unsigned char *from, const unsigned char *to) {
    return std::all_of(from, to, [](unsigned char c) { return c == 0; });
}

// OpenSSL's callers, libssh's among them, get whole buffers of fresh bytes,
// past the 32 MiB an older kernel hands out in one call too.
TEST(SystemRandomTest, FillsWholeBuffersOfEverySize) {
    useSystemRandom();
    useSystemRandom(); // a second call changes nothing
    for (const int size : {1, 16, 4096, 40 << 20}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char> a(static_cast<std::size_t>(size)), b(a.size());
        ASSERT_EQ(RAND_bytes(a.data(), size), 1);
        ASSERT_EQ(RAND_bytes(b.data(), size), 1);
        if (size >= 16) {
            EXPECT_NE(a, b);
            // Every 4 KiB of the buffer was written, the last included.
            for (std::size_t at = 0; at < a.size(); at += 4096) {
                const std::size_t end = std::min(a.size(), at + 4096);
                ASSERT_FALSE(allZero(a.data() + at, a.data() + end)) << "at " << at;
            }
        }
    }
    EXPECT_EQ(RAND_status(), 1);
    unsigned char key[32];
    EXPECT_EQ(RAND_priv_bytes(key, sizeof key), 1);
}

// A signal that arrives while the kernel fills a long buffer ends its call
// early: the rest is asked for again, not left as it was.
TEST(SystemRandomTest, ALongReadCutShortBySignalsIsFinished) {
    useSystemRandom();
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGALRM, &quiet, &before), 0); // no SA_RESTART: the call returns what it has
    const itimerval often{{0, 200}, {0, 200}};
    itimerval was{};
    ASSERT_EQ(setitimer(ITIMER_REAL, &often, &was), 0);
    std::vector<unsigned char> a(std::size_t(96) << 20);
    const int ok = RAND_bytes(a.data(), static_cast<int>(a.size()));
    setitimer(ITIMER_REAL, &was, nullptr);
    sigaction(SIGALRM, &before, nullptr);
    ASSERT_EQ(ok, 1);
    for (std::size_t at = 0; at < a.size(); at += 4096)
        ASSERT_FALSE(allZero(a.data() + at, a.data() + at + 4096)) << "at " << at;
}

} // namespace
} // namespace tolvex
