#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tolvex::emu {

// A cell position: x the column, y the line's index in the ring (scroll-back
// included), both from 0.
struct CellOffset {
    int x = 0;
    int y = 0;

    friend bool operator==(const CellOffset &, const CellOffset &) = default;
    bool isBefore(const CellOffset &o) const { return y < o.y || (y == o.y && x < o.x); }
    std::size_t hash() const {
        return std::hash<long long>()((static_cast<long long>(y) << 32) ^ static_cast<unsigned>(x));
    }
    std::string toString() const { return "CellOffset(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }
};

} // namespace tolvex::emu
