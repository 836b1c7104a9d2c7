#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvex {

// CRC-32 of IEEE 802.3 / zlib (reflected EDB88320, preset and final inversion).
std::uint32_t crc32(const void *data, std::size_t size);

} // namespace tolvex
