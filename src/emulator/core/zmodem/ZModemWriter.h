#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvex::emu::zm {

// Builds the bytes of ZMODEM headers and data subpackets into one buffer.
class ZModemWriter {
public:
    using Header = std::array<std::uint8_t, 4>;

    static Header position(std::uint64_t offset);
    static Header flags(std::uint8_t zf0, std::uint8_t zf1 = 0);

    // Escape every control character too (a receiver or sender asked for it).
    void setEscapeControls(bool on) { _escapeControls = on; }
    bool escapesControls() const { return _escapeControls; }

    void hexHeader(std::uint8_t type, const Header &p);
    // A binary header; data subpackets after it use the same CRC.
    void binaryHeader(std::uint8_t type, const Header &p, bool crc32);
    void subpacket(std::string_view data, std::uint8_t end, bool crc32);
    void raw(std::string_view bytes) { _out.append(bytes); }
    // Eight CANs abort the peer's session; the backspaces erase them from a
    // terminal that shows them.
    void cancelSequence();

    bool empty() const { return _out.empty(); }
    std::size_t size() const { return _out.size(); }
    std::string take();

private:
    void escaped(std::uint8_t byte);
    bool needsEscape(std::uint8_t byte) const;

    std::string _out;
    bool _escapeControls = false;
    std::uint8_t _last = 0; // "@" then CR must not reach a packet switch network unescaped
};

} // namespace tolvex::emu::zm
