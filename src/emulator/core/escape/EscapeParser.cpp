#include "emulator/core/escape/EscapeParser.h"

#include "emulator/core/Terminal.h"
#include "emulator/core/buffer/AsciiCells.h"
#include "emulator/core/escape/ControlFunctions.h"

#include <algorithm>

namespace tolvex::emu {

namespace {
constexpr char32_t ESC = 0x1B;
constexpr char32_t CAN = 0x18;
constexpr char32_t SUB = 0x1A;
constexpr char32_t BEL = 0x07;
} // namespace

// Each code point of a sequence closes at most one field.
static_assert(ControlSequence::kMaxFields >= static_cast<std::size_t>(EscapeParser::kMaxSequenceLength));

EscapeParser::EscapeParser(Terminal &terminal) : _terminal(terminal), _sequence(std::make_unique<ControlSequence>()) {}

void EscapeParser::write(std::u32string_view text) {
    const char32_t *p = text.data();
    const char32_t *end = p + text.size();
    while (p < end) {
        switch (_state) {
        case State::ground: p = _ground(p, end); break;
        case State::escape: _escape(*p++); break;
        case State::escapeIntermediate: _escapeIntermediate(*p++); break;
        case State::csi: p = _csi(p, end); break;
        case State::oscString:
        case State::ignoredString:
        case State::stringEscape: p = _string(p, end); break;
        }
    }
}

inline void EscapeParser::_startCsi() {
    _sequence->_clear();
    _state = State::csi;
    _first = true;
    _digit = false;
    _fieldDigit = false;
    _inSub = false;
    _value = 0;
    _length = 0;
}

// Digits and ";", nearly all of a sequence, in a tight loop; a ";" records
// the field before it, even an empty one. The value of the field still open
// is left in value; it saturates, so it fits however many digits come.
inline const char32_t *EscapeParser::_plainFields(const char32_t *p, const char32_t *stop, ControlSequence &s,
                                                  std::uint64_t &value) {
    constexpr std::uint64_t kMax = ControlSequence::kMaxParameter;
    std::size_t size = s._size;
    const auto subStart = static_cast<std::uint32_t>(s._subCount);
    std::uint64_t v = value;
    for (; p < stop; ++p) {
        const std::uint32_t d = *p - U'0';
        if (d < 10) {
            v = std::min(v * 10 + d, kMax);
        } else if (d == U';' - U'0') {
            s._params[size] = static_cast<std::int32_t>(v);
            s._subStart[size] = subStart;
            ++size;
            v = 0;
        } else {
            break;
        }
    }
    s._size = size;
    value = v;
    return p;
}

// The common control sequence: plain parameters and the final byte, all in
// this text. Returns null for anything else (a marker, a colon, an
// intermediate, a control inside, a cut or over-long sequence), which the
// state machine then reads from the start: nothing has taken effect yet.
inline const char32_t *EscapeParser::_plainCsi(const char32_t *p, const char32_t *end) {
    ControlSequence &s = *_sequence;
    const auto room = static_cast<std::size_t>(kMaxSequenceLength);
    const char32_t *const stop = static_cast<std::size_t>(end - p) > room ? p + room : end;
    s._size = 0;
    s._subCount = 0;
    std::uint64_t value = 0;
    const char32_t *const q = _plainFields(p, stop, s, value);
    if (q == stop || *q - 0x40u > 0x3Eu)
        return nullptr;
    if (q != p)
        s._pushParam(static_cast<std::int32_t>(value));
    s._marker = 0;
    s._intermediate = 0;
    s._final = *q;
    // Rendition is most of the sequences in coloured output: the table's
    // entry for it (no marker, no intermediate, final m), called directly.
    if (*q == U'm')
        _terminal.selectGraphicRendition(s);
    else
        ControlFunctions::dispatchCsi(_terminal, s);
    return q + 1;
}

const char32_t *EscapeParser::_ground(const char32_t *p, const char32_t *end) {
    while (p < end) {
        const char32_t c = *p;
        if (AsciiCells::isPrintable(c)) {
            p = _terminal.writeAsciiPrefix(p, end);
            continue;
        }
        ++p;
        if (c == ESC) {
            // CSI, by far the most common, is read on from here.
            if (p < end && *p == U'[') {
                if (const char32_t *next = _plainCsi(p + 1, end)) {
                    p = next;
                    continue;
                }
                _startCsi();
                p = _csi(p + 1, end);
                if (_state == State::ground)
                    continue;
                return p;
            }
            _state = State::escape;
            return p;
        }
        if (c < 0x20)
            ControlFunctions::executeC0(_terminal, c);
        else if (c >= 0xA0)
            p = _terminal.writeNonAsciiPrefix(p - 1, end);
        else if (c != 0x7F)
            _terminal.writeChar(c);
    }
    return p;
}

void EscapeParser::_escape(char32_t c) {
    _state = State::ground;
    switch (c) {
    case U'[': _startCsi(); break;
    case U']':
        _length = 0;
        _osc.clear();
        _inOsc = true;
        _state = State::oscString;
        break;
    // Device control strings and the other string controls are consumed whole.
    case U'P':
    case U'X':
    case U'^':
    case U'_':
        _length = 0;
        _inOsc = false;
        _state = State::ignoredString;
        break;
    default:
        if (c >= 0x20 && c <= 0x2F) {
            _escIntermediate = c;
            _state = State::escapeIntermediate;
        } else {
            ControlFunctions::dispatchEsc(_terminal, 0, c); // unknown: the pair is dropped
        }
        break;
    }
}

// Intermediates and the final byte are consumed whole, known or not, so a
// final byte never shows up as text.
void EscapeParser::_escapeIntermediate(char32_t c) {
    if (c >= 0x30 && c <= 0x7E) {
        _state = State::ground;
        if (_escIntermediate != 0)
            ControlFunctions::dispatchEsc(_terminal, _escIntermediate, c);
    } else if (c >= 0x20 && c <= 0x2F) {
        _escIntermediate = 0;
    } else if (c == ESC) {
        _state = State::escape;
    } else if (c < 0x20 && c != CAN && c != SUB) {
        ControlFunctions::executeC0(_terminal, c); // C0 controls act inside a sequence, as on DEC terminals
    } else {
        _state = State::ground;
    }
}

// The parameters are read straight into the sequence record; the state lives
// in locals while the text lasts and is kept only when a write ends mid-sequence.
const char32_t *EscapeParser::_csi(const char32_t *p, const char32_t *end) {
    constexpr std::int32_t kMax = ControlSequence::kMaxParameter;
    ControlSequence &s = *_sequence;
    const char32_t *const begin = p;
    // The code points this sequence may still take before it is abandoned.
    const auto room = static_cast<std::size_t>(kMaxSequenceLength - _length);
    const char32_t *const stop = static_cast<std::size_t>(end - p) > room ? p + room : end;
    if (_first && p < stop) {
        _first = false;
        // ":" "<" "=" ">" "?" first: the private marker. A leading ";" is an
        // empty first parameter.
        if (*p - 0x3Au <= 5u && *p != U';')
            s._marker = *p++;
    }
    std::int32_t value = _value;
    bool digit = _digit;
    bool fieldDigit = _fieldDigit;
    bool inSub = _inSub;
    auto endField = [&] {
        if (inSub)
            s._pushSubParam(fieldDigit ? value : ControlSequence::kMissing);
        else if (digit)
            s._pushParam(value);
        value = 0;
        fieldDigit = false;
    };
    while (p < stop) {
        if (!inSub) {
            std::uint64_t v = static_cast<std::uint64_t>(value);
            const char32_t *const runStart = p;
            p = _plainFields(p, stop, s, v);
            value = static_cast<std::int32_t>(v);
            digit = digit || p != runStart;
            if (p == stop)
                break;
        }
        const char32_t c = *p++;
        if (const std::uint32_t d = c - U'0'; d < 10) {
            value = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{value} * 10 + d, kMax));
            digit = true;
            fieldDigit = true;
        } else if (c == U';') {
            digit = true;
            endField();
            inSub = false;
        } else if (c - 0x40u <= 0x3Eu) { // the final byte
            endField();
            _state = State::ground;
            s._final = c;
            ControlFunctions::dispatchCsi(_terminal, s);
            return p;
        } else if (c == U':') {
            // A sub-parameter follows: its parameter is recorded even if empty.
            if (!inSub) {
                digit = true;
                s._pushParam(value);
            } else {
                s._pushSubParam(fieldDigit ? value : ControlSequence::kMissing);
            }
            inSub = true;
            value = 0;
            fieldDigit = false;
        } else if (c == CAN || c == SUB) {
            _state = State::ground;
            return p;
        } else if (c == ESC) {
            // A new sequence begins: the broken one is abandoned.
            _state = State::escape;
            return p;
        } else if (c < 0x20u) {
            ControlFunctions::executeC0(_terminal, c); // C0 controls act inside a sequence, as on DEC terminals
        } else if (c - 0x20u < 0x10u) {
            s._intermediate = s._intermediate == 0 ? c : ControlSequence::kManyIntermediates;
        }
    }
    _length += static_cast<int>(p - begin);
    if (p < end) {
        // One code point past the cap: it goes with the abandoned sequence.
        _state = State::ground;
        return p + 1;
    }
    _value = value;
    _digit = digit;
    _fieldDigit = fieldDigit;
    _inSub = inSub;
    return p;
}

const char32_t *EscapeParser::_string(const char32_t *p, const char32_t *end) {
    while (p < end) {
        const char32_t c = *p++;
        if (_state == State::stringEscape) {
            // ESC \ ends the string; ESC with anything else abandons it.
            _state = State::ground;
            if (c == U'\\' && _inOsc)
                ControlFunctions::dispatchOsc(_terminal, _osc, false);
            return p;
        }
        if (c == ESC) {
            _state = State::stringEscape;
            continue;
        }
        if (c == BEL && _state == State::oscString) {
            _state = State::ground;
            ControlFunctions::dispatchOsc(_terminal, _osc, true);
            return p;
        }
        if (c == CAN || c == SUB) {
            _state = State::ground;
            return p;
        }
        if (++_length > kMaxSequenceLength) {
            _state = State::ground;
            return p;
        }
        if (_state == State::oscString)
            _osc.push_back(c);
    }
    return p;
}

} // namespace tolvex::emu
