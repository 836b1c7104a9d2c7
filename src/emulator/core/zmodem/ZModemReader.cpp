#include "emulator/core/zmodem/ZModemReader.h"

#include "emulator/core/zmodem/ZModemCrc.h"
#include "emulator/core/zmodem/ZModemProtocol.h"

namespace tolvex::emu::zm {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool isFlowControl(std::uint8_t b) { return (b & 0x7f) == 0x11 || (b & 0x7f) == 0x13; }

ZModemReader::Header headerOf(std::string_view bytes, bool crc32Mode) {
    ZModemReader::Header h;
    h.type = static_cast<std::uint8_t>(bytes[0]);
    for (int i = 0; i < 4; ++i) {
        h.p[i] = static_cast<std::uint8_t>(bytes[1 + i]);
    }
    h.crc32 = crc32Mode;
    return h;
}

bool headerCrcOk(std::string_view bytes, bool crc32Mode) {
    const std::string_view body = bytes.substr(0, 5);
    if (crc32Mode) {
        std::uint32_t got = 0;
        for (int i = 0; i < 4; ++i) {
            got |= std::uint32_t(static_cast<std::uint8_t>(bytes[5 + i])) << (8 * i);
        }
        return got == crc32(body);
    }
    const std::uint16_t got =
        static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[5]) << 8 | static_cast<std::uint8_t>(bytes[6]));
    return got == crc16(body);
}

} // namespace

void ZModemReader::expectData(bool crc32Mode) {
    // A hex header's CR LF still comes before its data (ZSINIT of a sender that escapes controls).
    _hexTail = _state == State::HexTail ? 2 : 0;
    _state = State::Data;
    _dataCrc32 = crc32Mode;
    _escape = false;
    _data.clear();
}

void ZModemReader::discardData() {
    if (inData()) {
        toText();
    }
}

void ZModemReader::feed(std::string_view bytes, Sink &sink) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b == ZDLE) {
            if (++_cans >= 5) {
                _cans = 0;
                toText();
                _data.clear();
                sink.cancelled();
                continue;
            }
        } else {
            _cans = 0;
        }
        switch (_state) {
        case State::Text:
            if (b == ZPAD) {
                _state = State::Pad;
                _pads = 1;
            } else if (b == ZDLE) {
                // A lone ZDLE: the start of a header whose pad was lost, or of a CAN run.
                _state = State::PadDle;
                _pads = 0;
            } else if (!isFlowControl(b)) {
                sink.plain(static_cast<char>(b));
            }
            break;
        case State::Pad:
            if (b == ZPAD) {
                ++_pads;
            } else if (b == ZDLE) {
                _state = State::PadDle;
            } else {
                for (int k = 0; k < _pads; ++k) {
                    sink.plain(ZPAD);
                }
                toText();
                --i; // look at this byte again as text
            }
            break;
        case State::PadDle:
            if (b == ZHEX) {
                _state = State::HexHeader;
                _hex.clear();
            } else if (b == ZBIN || b == ZBIN32) {
                _state = State::BinHeader;
                _crc32 = b == ZBIN32;
                _bin.clear();
                _need = _crc32 ? 9 : 7;
                _escape = false;
            } else if (b == ZDLE) {
                // more CANs: stay
            } else {
                if (b >= ZCRCE && b <= ZCRCW) {
                    sink.strayFrameEnd();
                }
                toText();
            }
            break;
        case State::HexHeader: {
            if (isFlowControl(b)) {
                break;
            }
            if (hexValue(static_cast<char>(b)) < 0) {
                toText();
                sink.damaged(Damage::BadHeader);
                break;
            }
            _hex.push_back(static_cast<char>(b));
            if (_hex.size() == 14) {
                std::string raw;
                for (std::size_t k = 0; k < 14; k += 2) {
                    raw.push_back(static_cast<char>(hexValue(_hex[k]) << 4 | hexValue(_hex[k + 1])));
                }
                _state = State::HexTail;
                if (headerCrcOk(raw, false)) {
                    sink.header(headerOf(raw, false));
                } else {
                    sink.damaged(Damage::BadHeader);
                }
            }
            break;
        }
        case State::HexTail:
            // CR, LF (maybe with its high bit) and XON close a hex header.
            if (b == '\r' || b == '\n' || b == 0x8a || b == 0x8d || isFlowControl(b)) {
                break;
            }
            _state = State::Text;
            --i;
            break;
        case State::BinHeader:
        case State::Data:
        case State::DataCrc: binaryByte(b, sink); break;
        }
    }
}

void ZModemReader::binaryByte(std::uint8_t b, Sink &sink) {
    if (_hexTail > 0) {
        if (b == '\r' || b == '\n' || b == 0x8a || b == 0x8d) {
            --_hexTail;
            return;
        }
        _hexTail = 0;
    }
    if (_escape) {
        if (isFlowControl(b)) {
            return;
        }
        if (b == ZDLE) {
            return; // part of a CAN run being counted
        }
        _escape = false;
        if (_state == State::Data && b >= ZCRCE && b <= ZCRCW) {
            _end = b;
            _state = State::DataCrc;
            _bin.clear();
            _need = _dataCrc32 ? 4 : 2;
            return;
        }
        if (b == ZRUB0) {
            b = 0x7f;
        } else if (b == ZRUB1) {
            b = 0xff;
        } else if ((b & 0x60) == 0x40) {
            b ^= 0x40;
        } else {
            const bool data = _state != State::BinHeader;
            toText();
            sink.damaged(data ? Damage::BadData : Damage::BadHeader);
            return;
        }
    } else if (b == ZDLE) {
        _escape = true;
        return;
    } else if (isFlowControl(b)) {
        return;
    }

    if (_state == State::Data) {
        if (_data.size() >= kMaxSubpacket) {
            toText();
            _data.clear();
            sink.damaged(Damage::Overlong);
            return;
        }
        _data.push_back(static_cast<char>(b));
        return;
    }
    _bin.push_back(static_cast<char>(b));
    if (_bin.size() < _need) {
        return;
    }
    if (_state == State::BinHeader) {
        toText();
        if (headerCrcOk(_bin, _crc32)) {
            sink.header(headerOf(_bin, _crc32));
        } else {
            sink.damaged(Damage::BadHeader);
        }
        return;
    }
    // DataCrc: the CRC covers the data and the end kind.
    const char endByte = static_cast<char>(_end);
    bool ok = false;
    if (_dataCrc32) {
        std::uint32_t got = 0;
        for (int i = 0; i < 4; ++i) {
            got |= std::uint32_t(static_cast<std::uint8_t>(_bin[i])) << (8 * i);
        }
        ok = got == crc32(std::string_view(&endByte, 1), crc32(_data));
    } else {
        const std::uint16_t got =
            static_cast<std::uint16_t>(static_cast<std::uint8_t>(_bin[0]) << 8 | static_cast<std::uint8_t>(_bin[1]));
        ok = got == crc16(static_cast<std::uint8_t>(_end), crc16(_data));
    }
    const bool goesOn = _end == ZCRCG || _end == ZCRCQ;
    if (!ok) {
        toText();
        _data.clear();
        sink.damaged(Damage::BadData);
        return;
    }
    std::string data;
    data.swap(_data);
    if (goesOn) {
        _state = State::Data;
    } else {
        toText();
    }
    sink.data(data, _end);
}

} // namespace tolvex::emu::zm
