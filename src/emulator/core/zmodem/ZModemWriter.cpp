#include "emulator/core/zmodem/ZModemWriter.h"

#include "emulator/core/zmodem/ZModemCrc.h"
#include "emulator/core/zmodem/ZModemProtocol.h"

namespace tolvex::emu::zm {

namespace {

void appendHex(std::string &out, std::uint8_t byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0f]);
}

} // namespace

ZModemWriter::Header ZModemWriter::position(std::uint64_t offset) {
    return {static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8),
            static_cast<std::uint8_t>(offset >> 16), static_cast<std::uint8_t>(offset >> 24)};
}

ZModemWriter::Header ZModemWriter::flags(std::uint8_t zf0, std::uint8_t zf1) {
    Header h{};
    h[ZF0] = zf0;
    h[ZF1] = zf1;
    return h;
}

std::string ZModemWriter::take() {
    std::string out;
    out.swap(_out);
    return out;
}

bool ZModemWriter::needsEscape(std::uint8_t byte) const {
    switch (byte) {
    case ZDLE:
    case 0x10: // DLE
    case 0x90:
    case 0x11: // XON / XOFF: flow control on the way
    case 0x91:
    case 0x13:
    case 0x93: return true;
    case 0x0d:
    case 0x8d: return _escapeControls || (_last & 0x7f) == '@';
    default: return _escapeControls && (byte & 0x60) == 0;
    }
}

void ZModemWriter::escaped(std::uint8_t byte) {
    if (needsEscape(byte)) {
        _out.push_back(static_cast<char>(ZDLE));
        _out.push_back(static_cast<char>(byte ^ 0x40));
    } else {
        _out.push_back(static_cast<char>(byte));
    }
    _last = byte;
}

void ZModemWriter::hexHeader(std::uint8_t type, const Header &p) {
    _out.push_back(ZPAD);
    _out.push_back(ZPAD);
    _out.push_back(static_cast<char>(ZDLE));
    _out.push_back(ZHEX);
    std::uint16_t crc = crc16(type, 0);
    appendHex(_out, type);
    for (const std::uint8_t b : p) {
        crc = crc16(b, crc);
        appendHex(_out, b);
    }
    appendHex(_out, static_cast<std::uint8_t>(crc >> 8));
    appendHex(_out, static_cast<std::uint8_t>(crc));
    _out.push_back('\r');
    _out.push_back(static_cast<char>(0x8a));
    // XON releases a sender stopped by a stray XOFF; not after ZACK or ZFIN.
    if (type != ZFIN && type != ZACK) {
        _out.push_back(0x11);
    }
    _last = 0;
}

void ZModemWriter::binaryHeader(std::uint8_t type, const Header &p, bool crc32Mode) {
    _out.push_back(ZPAD);
    _out.push_back(static_cast<char>(ZDLE));
    _out.push_back(static_cast<char>(crc32Mode ? ZBIN32 : ZBIN));
    std::string bytes;
    bytes.push_back(static_cast<char>(type));
    for (const std::uint8_t b : p) {
        bytes.push_back(static_cast<char>(b));
    }
    for (const char c : bytes) {
        escaped(static_cast<std::uint8_t>(c));
    }
    if (crc32Mode) {
        const std::uint32_t crc = crc32(bytes);
        for (int i = 0; i < 4; ++i) {
            escaped(static_cast<std::uint8_t>(crc >> (8 * i)));
        }
    } else {
        const std::uint16_t crc = crc16(bytes);
        escaped(static_cast<std::uint8_t>(crc >> 8));
        escaped(static_cast<std::uint8_t>(crc));
    }
}

void ZModemWriter::subpacket(std::string_view data, std::uint8_t end, bool crc32Mode) {
    _out.reserve(_out.size() + data.size() + data.size() / 8 + 16);
    for (const char c : data) {
        escaped(static_cast<std::uint8_t>(c));
    }
    _out.push_back(static_cast<char>(ZDLE));
    _out.push_back(static_cast<char>(end));
    const char endByte = static_cast<char>(end);
    if (crc32Mode) {
        const std::uint32_t crc = crc32(std::string_view(&endByte, 1), crc32(data));
        for (int i = 0; i < 4; ++i) {
            escaped(static_cast<std::uint8_t>(crc >> (8 * i)));
        }
    } else {
        const std::uint16_t crc = crc16(static_cast<std::uint8_t>(end), crc16(data));
        escaped(static_cast<std::uint8_t>(crc >> 8));
        escaped(static_cast<std::uint8_t>(crc));
    }
    // ZCRCW wants an answer now: XON makes sure a stopped line moves.
    if (end == ZCRCW) {
        _out.push_back(0x11);
    }
}

void ZModemWriter::cancelSequence() {
    _out.append(8, static_cast<char>(ZDLE));
    _out.append(8, '\b');
}

} // namespace tolvex::emu::zm
