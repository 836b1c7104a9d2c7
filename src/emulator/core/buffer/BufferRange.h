#pragma once

#include "emulator/core/buffer/CellOffset.h"

#include <optional>
#include <string>
#include <vector>

namespace tolvex::emu {

struct BufferRangeLine;

// The part of a range on one line; a missing start or end column means the
// line's start or end. The end column is exclusive.
struct BufferSegment {
    const BufferRangeLine *range = nullptr;
    int line = 0;
    std::optional<int> start;
    std::optional<int> end;

    bool operator==(const BufferSegment &o) const;
    std::size_t hash() const;
    std::string toString() const;
};

// A text range running line by line from begin to end (the selection shape).
struct BufferRangeLine {
    CellOffset begin;
    CellOffset end;

    bool isNormalized() const { return begin.y < end.y || (begin.y == end.y && begin.x <= end.x); }
    BufferRangeLine normalized() const { return isNormalized() ? *this : BufferRangeLine{end, begin}; }
    // One segment per line from the normalized begin to end.
    std::vector<BufferSegment> toSegments() const;
    BufferRangeLine merge(const BufferRangeLine &other) const;

    friend bool operator==(const BufferRangeLine &, const BufferRangeLine &) = default;
    std::size_t hash() const { return begin.hash() ^ end.hash(); }
    std::string toString() const { return "Line Range(" + begin.toString() + ", " + end.toString() + ")"; }
};

} // namespace tolvex::emu
