#pragma once

#include <QByteArray>

#include <bit>
#include <cstdint>
#include <cstring>

namespace tolvex {

// Appends little-endian numbers and raw bytes to a growing buffer.
class ByteWriter {
public:
    explicit ByteWriter(QByteArray &out) : _out(out) {}

    void u8(std::uint8_t v) { _out.append(char(v)); }
    void u32(std::uint32_t v) {
        char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        _out.append(b, 4);
    }
    void f64(double v) {
        std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
        char b[8];
        for (int i = 0; i < 8; ++i) {
            b[i] = char(bits >> (8 * i));
        }
        _out.append(b, 8);
    }
    void bytes(const char *data, qsizetype n) { _out.append(data, n); }
    void bytes(const QByteArray &b) { _out.append(b); }

    qsizetype size() const { return _out.size(); }
    // Overwrites four bytes written earlier (a frame's length).
    void patchU32(qsizetype at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            _out[at + i] = char(v >> (8 * i));
        }
    }
    QByteArray &buffer() { return _out; }

private:
    QByteArray &_out;
};

} // namespace tolvex
