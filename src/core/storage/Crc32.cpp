#include "core/storage/Crc32.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace tolvex {

std::uint32_t crc32(const void *data, std::size_t size) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    const auto *p = static_cast<const Bytef *>(data);
    while (size > 0) {
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
        crc = ::crc32(crc, p, chunk);
        p += chunk;
        size -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

} // namespace tolvex
