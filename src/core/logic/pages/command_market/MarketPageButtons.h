#pragma once

#include <vector>

namespace tolvex {

// The page buttons under the market list, left to right, for page `current`
// of `totalPages`: page numbers, with kGap where the label "..." stands.
// Page 1 and the last page stay reachable; the pages within three of the
// current one are shown.
struct MarketPageButtons {
    static constexpr int kGap = 0;
    static std::vector<int> layout(int current, int totalPages);
};

} // namespace tolvex
