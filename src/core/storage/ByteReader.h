#pragma once

#include "core/storage/BoxError.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace tolvex {

// Reads little-endian numbers from a byte range; running past its end throws
// "Not enough bytes available.".
class ByteReader {
public:
    ByteReader(const char *data, std::size_t size)
        : _p(reinterpret_cast<const unsigned char *>(data)), _end(_p + size) {}

    std::size_t remaining() const { return std::size_t(_end - _p); }
    const char *position() const { return reinterpret_cast<const char *>(_p); }

    std::uint8_t u8() {
        need(1);
        return *_p++;
    }
    std::uint32_t u32() {
        need(4);
        std::uint32_t v =
            std::uint32_t(_p[0]) | std::uint32_t(_p[1]) << 8 | std::uint32_t(_p[2]) << 16 | std::uint32_t(_p[3]) << 24;
        _p += 4;
        return v;
    }
    double f64() {
        need(8);
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) {
            bits = (bits << 8) | _p[i];
        }
        _p += 8;
        return std::bit_cast<double>(bits);
    }
    const char *take(std::size_t n) {
        need(n);
        const char *at = position();
        _p += n;
        return at;
    }

private:
    void need(std::size_t n) const {
        if (remaining() < n) {
            throw BoxError("Not enough bytes available.");
        }
    }
    const unsigned char *_p;
    const unsigned char *_end;
};

} // namespace tolvex
