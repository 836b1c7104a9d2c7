#pragma once

#include <bitset>

namespace tolvex::emu {

// Tab stops of columns 0-1023, every 8th set at start; wider columns have none.
class TabStops {
public:
    static constexpr int kColumns = 1024;

    TabStops() {
        for (int i = 0; i < kColumns; i += 8)
            _stops.set(static_cast<std::size_t>(i));
    }
    bool isSetAt(int col) const { return col >= 0 && col < kColumns && _stops.test(static_cast<std::size_t>(col)); }
    void setAt(int col) {
        if (col >= 0 && col < kColumns)
            _stops.set(static_cast<std::size_t>(col));
    }
    void clearAt(int col) {
        if (col >= 0 && col < kColumns)
            _stops.reset(static_cast<std::size_t>(col));
    }
    void clearAll() { _stops.reset(); }

private:
    std::bitset<kColumns> _stops;
};

} // namespace tolvex::emu
