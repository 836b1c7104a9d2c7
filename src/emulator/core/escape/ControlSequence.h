#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvex::emu {

// One control sequence (CSI ...) as the parser read it: private marker,
// intermediate, final byte, and the parameters split at ";" with the colon
// sub-parameters of each. The parser fills one record in place for every
// sequence, so reading a sequence allocates nothing; functions that know no
// sub-parameters see only the parameters.
class ControlSequence {
public:
    // Every ";" or ":" and the final byte close at most one field, and a
    // sequence is abandoned past this many code points, so the arrays below
    // can never overflow.
    static constexpr std::size_t kMaxFields = 4096;
    static constexpr std::int32_t kMaxParameter = 0x7FFFFFFF;
    // An empty colon sub-parameter, as in CSI 38:2::255:0:0 m.
    static constexpr std::int32_t kMissing = -1;
    // The intermediate of a sequence with two or more: no function has one.
    static constexpr char32_t kManyIntermediates = 0x10FFFF + 1;

    struct SubParams {
        const std::int32_t *data;
        std::size_t size;
        std::int32_t at(std::size_t k) const { return data[k]; }
    };

    char32_t marker() const { return _marker; }             // 0x3A-0x3F, or 0
    char32_t intermediate() const { return _intermediate; } // 0x20-0x2F, 0 or kManyIntermediates
    char32_t final() const { return _final; }

    std::size_t size() const { return _size; }
    std::int32_t operator[](std::size_t i) const { return _params[i]; }
    int param(std::size_t i, int def) const { return i < _size ? _params[i] : def; }
    // The first parameter where it is a count: "default 1" and "0 means 1".
    int count() const {
        const int n = param(0, 1);
        return n == 0 ? 1 : n;
    }

    bool hasSubParams() const { return _subCount != 0; }
    // The colon sub-parameters that follow parameter i (kMissing where empty).
    SubParams subParams(std::size_t i) const {
        const std::size_t begin = _subStart[i];
        const std::size_t end = i + 1 < _size ? _subStart[i + 1] : _subCount;
        return {_subs + begin, end - begin};
    }

private:
    friend class EscapeParser;

    void _clear() {
        _marker = 0;
        _intermediate = 0;
        _final = 0;
        _size = 0;
        _subCount = 0;
    }
    void _pushParam(std::int32_t value) {
        _params[_size] = value;
        _subStart[_size] = static_cast<std::uint32_t>(_subCount);
        ++_size;
    }
    void _pushSubParam(std::int32_t value) { _subs[_subCount++] = value; }

    char32_t _marker = 0;
    char32_t _intermediate = 0;
    char32_t _final = 0;
    std::size_t _size = 0;
    std::size_t _subCount = 0;
    std::int32_t _params[kMaxFields];
    std::uint32_t _subStart[kMaxFields]; // where the sub-parameters of parameter i begin in _subs
    std::int32_t _subs[kMaxFields];
};

} // namespace tolvex::emu
