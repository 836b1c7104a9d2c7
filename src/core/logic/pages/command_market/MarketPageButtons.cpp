/*
 * Builds the button row as a window around the current page and adds either end when the window
 * misses it.
 */
#include "core/logic/pages/command_market/MarketPageButtons.h"

#include <algorithm>

namespace tolvex {

std::vector<int> MarketPageButtons::layout(int current, int totalPages) {
    std::vector<int> out;
    if (current > 4) {
        out.push_back(1);
        // On page 5 the window starts at 2, so no gap follows 1.
        if (current > 5) {
            out.push_back(kGap);
        }
    }
    for (int page = std::max(1, current - 3); page <= std::min(totalPages, current + 3); ++page) {
        out.push_back(page);
    }
    if (current < totalPages - 3) {
        if (current < totalPages - 4) {
            out.push_back(kGap);
        }
        out.push_back(totalPages);
    }
    return out;
}

} // namespace tolvex
