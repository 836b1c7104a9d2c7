#include "emulator/core/Terminal.h"
#include "emulator/core/buffer/LineObjectPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

using namespace tolvex::emu;

namespace {

std::size_t poolTestHeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

struct Block {
    void *p;
    std::size_t size;
    unsigned char mark;
};

void fill(const Block &b) { std::memset(b.p, b.mark, b.size); }

bool intact(const Block &b) {
    const auto *bytes = static_cast<const unsigned char *>(b.p);
    for (std::size_t i = 0; i < b.size; ++i) {
        if (bytes[i] != b.mark)
            return false;
    }
    return true;
}

} // namespace

// Two sizes interleaved over several chunks, half given back and taken again:
// no block overlaps another, whatever chunk or free list it came from.
TEST(LineObjectPool, BlocksNeverOverlap) {
    const std::size_t sizes[] = {112, 48};
    const std::size_t perChunk = LineObjectPool::kChunkBytes / 48;
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < 3 * perChunk; ++i) {
        const std::size_t size = sizes[i % 2];
        blocks.push_back({LineObjectPool::allocate(size), size, static_cast<unsigned char>(1 + i % 251)});
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(blocks.back().p) % 16, 0u);
        fill(blocks.back());
    }
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        LineObjectPool::release(blocks[i].p);
        blocks[i].p = nullptr;
    }
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        blocks[i].p = LineObjectPool::allocate(blocks[i].size);
        blocks[i].mark = static_cast<unsigned char>(255 - i % 251);
        fill(blocks[i]);
    }
    for (std::size_t i = 0; i < blocks.size(); ++i)
        ASSERT_TRUE(intact(blocks[i])) << "block " << i << " of " << blocks[i].size << " bytes was written over";
    for (const Block &b : blocks)
        LineObjectPool::release(b.p);
}

// Memory of chunks whose blocks are all free goes back to the heap: a large
// scroll-back closed leaves at most the one chunk kept for re-use.
TEST(LineObjectPool, EmptiedChunksGoBackToTheHeap) {
    const std::size_t before = poolTestHeapInUse();
    for (int round = 0; round < 3; ++round) {
        std::vector<void *> held;
        for (int i = 0; i < 20000; ++i)
            held.push_back(LineObjectPool::allocate(112));
        EXPECT_GT(poolTestHeapInUse(), before + 20 * LineObjectPool::kChunkBytes);
        for (void *p : held)
            LineObjectPool::release(p);
        std::vector<void *>().swap(held);
        EXPECT_LE(poolTestHeapInUse(), before + 2 * LineObjectPool::kChunkBytes) << "round " << round;
    }
}

// Sessions may run on other threads: blocks taken and given back on four at
// once each stay whole and private to the thread that holds them.
TEST(LineObjectPool, ThreadsShareItSafely) {
    std::vector<std::thread> threads;
    std::vector<int> damaged(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &damaged] {
            std::vector<Block> held;
            for (int round = 0; round < 200; ++round) {
                for (int i = 0; i < 100; ++i) {
                    held.push_back(
                        {LineObjectPool::allocate(112), 112, static_cast<unsigned char>(t * 50 + i % 50 + 1)});
                    fill(held.back());
                }
                for (const Block &b : held) {
                    if (!intact(b))
                        ++damaged[static_cast<std::size_t>(t)];
                    LineObjectPool::release(b.p);
                }
                held.clear();
            }
        });
    }
    for (std::thread &th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(damaged[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

// The lines of a full ring, oldest to newest, lie side by side in memory
// (each next to the one before, not next to its cells on a page of its
// own), so a line feed that re-uses the oldest line finds it with its
// neighbours already fetched: a deep ring is no slower per byte.
TEST(LineObjectPool, LinesOfAFullRingLieSideBySide) {
    Terminal t(3000);
    t.resize(80, 24);
    std::string out;
    for (int i = 0; i < 7000; ++i)
        out += "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 70), 'x') + "\r\n";
    t.writeUtf8(out);
    const auto &ring = t.buffer().lines();
    ASSERT_EQ(ring.length(), 3000);
    int near = 0;
    for (int i = 1; i < ring.length(); ++i) {
        const auto a = reinterpret_cast<std::intptr_t>(ring.get(i - 1));
        const auto b = reinterpret_cast<std::intptr_t>(ring.get(i));
        if (std::llabs(static_cast<long long>(b - a)) <= 256)
            ++near;
    }
    EXPECT_GE(near, (ring.length() - 1) * 9 / 10) << "of " << ring.length() - 1 << " neighbouring lines";
}
