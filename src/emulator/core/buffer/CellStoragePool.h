#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tolvex::emu {

// The word array of a line's cells; cells from `dirty` on are known to be zero.
struct CellStorage {
    std::unique_ptr<std::uint32_t[]> words;
    int capacity = 0;
    int dirty = 0;
};

// Cell storage that lines gave up, kept by size for the next line that needs
// that much. Fast output moves a line into the scroll-back on every line feed
// (its cells into a compact copy, its full-width storage to the next new
// line), and the heap is slow at sizes of a few kilobytes.
class CellStoragePool {
public:
    // Compact sizes are rounded up to this many cells, so that sizes repeat.
    static constexpr int kStep = 8;

    // Storage of at least `cells` cells (capacity a multiple of kStep, or 0
    // for 0 cells), from the pool (up to a quarter larger) or newly
    // allocated (then all dirty).
    CellStorage take(int cells);
    // Whether storage of this capacity is what take(cells) may hand out.
    static bool suits(int capacity, int cells) {
        if (cells <= 0 || capacity % kStep != 0)
            return false;
        const int k = capacity / kStep;
        return k >= _smallestSize(cells) && k <= _largestSize(_smallestSize(cells));
    }
    // Keeps the storage for re-use while the pool has room, frees it otherwise.
    void give(CellStorage storage);

private:
    // Sizes in steps of kStep cells: the smallest that holds `cells`, and
    // the largest handed out for them (a little larger will do: lines of
    // varied lengths leave the screen and drop out of a full ring in no fixed
    // order, so one exact size runs out, and another overflows, long before
    // the pool does).
    static int _smallestSize(int cells) { return (cells + kStep - 1) / kStep; }
    static int _largestSize(int smallest) { return smallest + smallest / 4; }

    static constexpr std::size_t kPerSize = 16;
    static constexpr long kMaxCells = 32768; // 512 KB of cells at most

    std::vector<std::vector<CellStorage>> _bySize; // index: capacity / kStep
    long _cells = 0;
};

} // namespace tolvex::emu
