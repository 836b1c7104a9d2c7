#include "emulator/core/buffer/LineObjectPool.h"

#include <cstdint>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TOLVEX_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TOLVEX_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define TOLVEX_POISON(p, n) ((void)(p), (void)(n))
#define TOLVEX_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace tolvex::emu {

namespace {

// At the start of every chunk; its blocks follow.
struct Chunk {
    Chunk *prev = nullptr; // in the list of chunks with a free block
    Chunk *next = nullptr;
    void *freeBlocks = nullptr; // blocks given back, each holding the next
    std::size_t blockSize = 0;
    std::size_t carved = 0; // blocks handed out from the start so far
    std::size_t used = 0;
    bool listed = false;
};

constexpr std::size_t kHeader = (sizeof(Chunk) + 63) / 64 * 64;

struct PoolState {
    std::mutex mutex;
    Chunk *open = nullptr; // chunks with a free block, most recent first
    Chunk *spareEmpty = nullptr;
};

PoolState &poolState() {
    static PoolState *state = new PoolState; // outlives every static line
    return *state;
}

std::size_t blocksIn(const Chunk &c) { return (LineObjectPool::kChunkBytes - kHeader) / c.blockSize; }

void unlist(PoolState &s, Chunk *c) {
    if (c->prev)
        c->prev->next = c->next;
    else
        s.open = c->next;
    if (c->next)
        c->next->prev = c->prev;
    c->prev = c->next = nullptr;
    c->listed = false;
}

void list(PoolState &s, Chunk *c) {
    c->prev = nullptr;
    c->next = s.open;
    if (s.open)
        s.open->prev = c;
    s.open = c;
    c->listed = true;
}

Chunk *chunkOf(void *block) {
    return reinterpret_cast<Chunk *>(reinterpret_cast<std::uintptr_t>(block) &
                                     ~static_cast<std::uintptr_t>(LineObjectPool::kChunkBytes - 1));
}

} // namespace

void *LineObjectPool::allocate(std::size_t size) {
    const std::size_t blockSize = (size + 15) / 16 * 16;
    PoolState &s = poolState();
    std::lock_guard lock(s.mutex);
    Chunk *c = s.open;
    while (c && c->blockSize != blockSize)
        c = c->next;
    if (!c) {
        if (s.spareEmpty && s.spareEmpty->blockSize == blockSize) {
            c = s.spareEmpty;
            s.spareEmpty = nullptr;
        } else {
            void *memory = ::operator new (kChunkBytes, std::align_val_t{kChunkBytes});
            c = new (memory) Chunk;
            c->blockSize = blockSize;
            // Blocks not handed out are out of bounds for the sanitizer.
            TOLVEX_POISON(reinterpret_cast<char *>(c) + kHeader, kChunkBytes - kHeader);
        }
        list(s, c);
    }
    void *block;
    if (c->freeBlocks) {
        block = c->freeBlocks;
        TOLVEX_UNPOISON(block, blockSize);
        c->freeBlocks = *static_cast<void **>(block);
    } else {
        block = reinterpret_cast<char *>(c) + kHeader + c->carved * blockSize;
        TOLVEX_UNPOISON(block, blockSize);
        ++c->carved;
    }
    ++c->used;
    if (!c->freeBlocks && c->carved == blocksIn(*c))
        unlist(s, c);
    return block;
}

void LineObjectPool::release(void *block) noexcept {
    if (!block)
        return;
    PoolState &s = poolState();
    std::lock_guard lock(s.mutex);
    Chunk *c = chunkOf(block);
    *static_cast<void **>(block) = c->freeBlocks;
    c->freeBlocks = block;
    // A line used after it was freed is still caught.
    TOLVEX_POISON(block, c->blockSize);
    --c->used;
    if (!c->listed)
        list(s, c);
    if (c->used == 0) {
        unlist(s, c);
        // Carving starts over, in address order.
        c->freeBlocks = nullptr;
        c->carved = 0;
        TOLVEX_POISON(reinterpret_cast<char *>(c) + kHeader, kChunkBytes - kHeader);
        Chunk *dropped = s.spareEmpty;
        s.spareEmpty = c;
        if (dropped) {
            dropped->~Chunk();
            TOLVEX_UNPOISON(dropped, kChunkBytes);
            ::operator delete (dropped, std::align_val_t{kChunkBytes});
        }
    }
}

} // namespace tolvex::emu
