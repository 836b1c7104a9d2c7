#include "emulator/core/buffer/CellStoragePool.h"

#include <algorithm>

namespace tolvex::emu {

CellStorage CellStoragePool::take(int cells) {
    if (cells <= 0)
        return {};
    const int smallest = _smallestSize(cells);
    const int capacity = smallest * kStep;
    const std::size_t first = static_cast<std::size_t>(smallest);
    const std::size_t last = std::min(static_cast<std::size_t>(_largestSize(smallest)) + 1, _bySize.size());
    for (std::size_t k = first; k < last; ++k) {
        if (_bySize[k].empty())
            continue;
        CellStorage s = std::move(_bySize[k].back());
        _bySize[k].pop_back();
        _cells -= s.capacity;
        return s;
    }
    const std::size_t words = static_cast<std::size_t>(capacity) * 4;
    return {std::make_unique_for_overwrite<std::uint32_t[]>(words), capacity, capacity};
}

void CellStoragePool::give(CellStorage storage) {
    if (!storage.words || storage.capacity % kStep != 0 || _cells + storage.capacity > kMaxCells)
        return;
    const std::size_t k = static_cast<std::size_t>(storage.capacity / kStep);
    if (k >= _bySize.size())
        _bySize.resize(k + 1);
    if (_bySize[k].size() >= kPerSize)
        return;
    _cells += storage.capacity;
    _bySize[k].push_back(std::move(storage));
}

} // namespace tolvex::emu
