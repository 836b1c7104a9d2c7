#pragma once

#include <cstdint>

// Byte values and frame numbers of the ZMODEM protocol as published.
namespace tolvex::emu::zm {

inline constexpr std::uint8_t ZPAD = '*';
inline constexpr std::uint8_t ZDLE = 0x18;  // also CAN: five in a row abort a session
inline constexpr std::uint8_t ZBIN = 'A';   // binary header, CRC-16
inline constexpr std::uint8_t ZHEX = 'B';   // hex header, CRC-16
inline constexpr std::uint8_t ZBIN32 = 'C'; // binary header, CRC-32

// Ends of a data subpacket (after ZDLE).
inline constexpr std::uint8_t ZCRCE = 'h'; // end of frame, header follows
inline constexpr std::uint8_t ZCRCG = 'i'; // frame goes on, no answer
inline constexpr std::uint8_t ZCRCQ = 'j'; // frame goes on, ZACK expected
inline constexpr std::uint8_t ZCRCW = 'k'; // end of frame, ZACK expected
inline constexpr std::uint8_t ZRUB0 = 'l'; // escaped 0x7f
inline constexpr std::uint8_t ZRUB1 = 'm'; // escaped 0xff

enum FrameType : std::uint8_t {
    ZRQINIT = 0,
    ZRINIT = 1,
    ZSINIT = 2,
    ZACK = 3,
    ZFILE = 4,
    ZSKIP = 5,
    ZNAK = 6,
    ZABORT = 7,
    ZFIN = 8,
    ZRPOS = 9,
    ZDATA = 10,
    ZEOF = 11,
    ZFERR = 12,
    ZCRC = 13,
    ZCHALLENGE = 14,
    ZCOMPL = 15,
    ZCAN = 16,
    ZFREECNT = 17,
    ZCOMMAND = 18,
    ZSTDERR = 19,
};

// Header bytes: positions are little-endian in p[0..3]; flags ZF0 is p[3], ZF1 p[2].
inline constexpr int ZF0 = 3;
inline constexpr int ZF1 = 2;

// ZRINIT capability flags (ZF0).
inline constexpr std::uint8_t CANFDX = 0x01;
inline constexpr std::uint8_t CANOVIO = 0x02;
inline constexpr std::uint8_t CANFC32 = 0x20;
inline constexpr std::uint8_t ESCCTL = 0x40;
// ZSINIT flags (ZF0).
inline constexpr std::uint8_t TESCCTL = 0x40;
// ZFILE conversion (ZF0).
inline constexpr std::uint8_t ZCBIN = 1;

} // namespace tolvex::emu::zm
