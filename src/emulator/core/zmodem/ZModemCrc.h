#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tolvex::emu::zm {

// CRC-16/XMODEM (polynomial 0x1021, preset 0), sent high byte first.
std::uint16_t crc16(std::string_view bytes, std::uint16_t crc = 0);
std::uint16_t crc16(std::uint8_t byte, std::uint16_t crc);

// CRC-32 of IEEE 802.3 (zlib's); pass the previous result to continue it.
std::uint32_t crc32(std::string_view bytes, std::uint32_t previous = 0);

} // namespace tolvex::emu::zm
