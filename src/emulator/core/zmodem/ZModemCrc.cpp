/*
 * Computes the 16-bit and 32-bit checksums of byte runs. Data may come in pieces: passing the last
 * result back in continues the sum. The first uses a table built at compile time, the second zlib.
 */
#include "emulator/core/zmodem/ZModemCrc.h"

#include <zlib.h>

#include <array>

namespace tolvex::emu::zm {

namespace {

constexpr std::array<std::uint16_t, 256> makeCrc16Table() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) {
            // Works from the top bit down, with the polynomial 0x1021.
            crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        }
        table[i] = static_cast<std::uint16_t>(crc);
    }
    return table;
}

constexpr auto kCrc16Table = makeCrc16Table();

} // namespace

std::uint16_t crc16(std::uint8_t byte, std::uint16_t crc) {
    return static_cast<std::uint16_t>((crc << 8) ^ kCrc16Table[((crc >> 8) ^ byte) & 0xff]);
}

std::uint16_t crc16(std::string_view bytes, std::uint16_t crc) {
    for (const char c : bytes) {
        crc = crc16(static_cast<std::uint8_t>(c), crc);
    }
    return crc;
}

std::uint32_t crc32(std::string_view bytes, std::uint32_t previous) {
    // zlib does the bit inversions itself, so results chain unchanged.
    return static_cast<std::uint32_t>(
        ::crc32(previous, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
}

} // namespace tolvex::emu::zm
