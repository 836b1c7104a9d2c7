#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

namespace tolvex {

// An identity a view attaches to one row; never reused within the process.
using ViewKey = quint64;

inline std::vector<ViewKey> makeViewKeys(std::size_t count) {
    static ViewKey next = 1;
    std::vector<ViewKey> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        keys.push_back(next++);
    }
    return keys;
}

} // namespace tolvex
