#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvex::emu::zm {

// Splits a received byte stream into ZMODEM headers, data subpackets and the
// plain bytes between them. Knows nothing of the protocol's states: after a
// header that carries data the owner calls expectData().
class ZModemReader {
public:
    struct Header {
        std::uint8_t type = 0;
        std::array<std::uint8_t, 4> p{};
        bool crc32 = false; // a ZBIN32 header: its data use CRC-32
        std::uint64_t position() const {
            return std::uint64_t(p[0]) | std::uint64_t(p[1]) << 8 | std::uint64_t(p[2]) << 16 |
                   std::uint64_t(p[3]) << 24;
        }
    };
    enum class Damage { BadHeader, BadData, Overlong };

    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void header(const Header &h) = 0;
        // One subpacket: its bytes, its end kind (ZCRCE...ZCRCW).
        virtual void data(std::string_view bytes, std::uint8_t end) = 0;
        virtual void damaged(Damage what) = 0;
        virtual void plain(char byte) = 0;
        virtual void cancelled() = 0; // five CANs in a row
        // A subpacket's end outside a frame: a sender streams on past what we dropped.
        virtual void strayFrameEnd() {}
    };

    // The longest subpacket taken; the protocol's extension stops at 8 KiB.
    static constexpr std::size_t kMaxSubpacket = 16 * 1024;

    void feed(std::string_view bytes, Sink &sink);
    // The subpackets after the header just reported, until a frame end.
    void expectData(bool crc32);
    // Back to looking for a header (a frame's rest is unwanted).
    void discardData();
    bool inData() const { return _state == State::Data || _state == State::DataCrc; }

private:
    enum class State { Text, Pad, PadDle, HexHeader, HexTail, BinHeader, Data, DataCrc };
    void toText() {
        _state = State::Text;
        _escape = false;
    }
    void binaryByte(std::uint8_t b, Sink &sink);

    State _state = State::Text;
    bool _escape = false;
    int _cans = 0;
    bool _crc32 = false;
    bool _dataCrc32 = false;
    std::string _hex;      // hex digits of a hex header
    std::string _bin;      // unescaped bytes of a binary header or CRC
    std::size_t _need = 0; // bytes _bin still wants
    std::string _data;     // the subpacket so far
    std::uint8_t _end = 0;
    int _pads = 0;
    int _hexTail = 0; // line end bytes of a hex header still to skip
};

} // namespace tolvex::emu::zm
