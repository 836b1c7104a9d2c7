#pragma once

#include <cstddef>

namespace tolvex::emu {

// The memory of line objects (not their cells): blocks of one size carved in
// order from 64 KB chunks. A full ring re-uses its oldest line on every line
// feed, and with each object on its own heap page next to its first cells a
// deep ring missed every cache on each of them; side by side, the lines a
// ring walks through come in with their neighbours. A chunk whose blocks are
// all free goes back to the heap (one is kept, so that a ring at its limit
// does not take and give one on every line). Safe from any thread. Under
// AddressSanitizer free blocks are poisoned, so that a line used after it
// was freed is still caught.
class LineObjectPool {
public:
    static constexpr std::size_t kChunkBytes = 64 * 1024;

    static void *allocate(std::size_t size);
    static void release(void *block) noexcept;
};

} // namespace tolvex::emu
