#include "emulator/core/escape/EscapeParser.h"

#include "emulator/core/Terminal.h"

namespace tolvex::emu {

namespace {
constexpr char32_t ESC = 0x1B;
constexpr char32_t CAN = 0x18;
constexpr char32_t SUB = 0x1A;
constexpr char32_t BEL = 0x07;
} // namespace

EscapeParser::EscapeParser(Terminal &terminal)
    : _terminal(terminal)
{
    _params.reserve(32);
    _subStart.reserve(32);
}

void EscapeParser::write(std::u32string_view text)
{
    const char32_t *p = text.data();
    const char32_t *end = p + text.size();
    while (p < end) {
        switch (_state) {
        case State::ground:
            p = _ground(p, end);
            break;
        case State::escape:
            _escape(*p++);
            break;
        case State::escapeIntermediate:
            _escapeIntermediate(*p++);
            break;
        case State::csi:
            p = _csi(p, end);
            break;
        case State::oscString:
        case State::ignoredString:
        case State::stringEscape:
            p = _string(p, end);
            break;
        }
    }
}

const char32_t *EscapeParser::_ground(const char32_t *p, const char32_t *end)
{
    while (p < end) {
        const char32_t c = *p;
        if (c - 0x20u < 0x5Fu) {
            p = _terminal.writeAsciiPrefix(p, end);
            continue;
        }
        ++p;
        if (c == ESC) {
            _state = State::escape;
            return p;
        }
        if (c < 0x20)
            _control(c);
        else if (c != 0x7F)
            _terminal.writeChar(c);
    }
    return p;
}

void EscapeParser::_control(char32_t c)
{
    switch (c) {
    case 7: _terminal.bell(); break;             // BEL
    case 8: _terminal.backspaceReturn(); break;  // BS
    case 9: _terminal.tab(); break;              // HT
    case 10: case 11: case 12: _terminal.lineFeed(); break; // LF, VT, FF
    case 13: _terminal.carriageReturn(); break;  // CR
    case 14: _terminal.shiftOut(); break;        // SO
    case 15: _terminal.shiftIn(); break;         // SI
    default: break;
    }
}

void EscapeParser::_escape(char32_t c)
{
    _state = State::ground;
    switch (c) {
    case U'[': _startCsi(); _state = State::csi; break;
    case U']': _length = 0; _state = State::oscString; break;
    // Device control strings and the other string controls are consumed whole.
    case U'P': case U'X': case U'^': case U'_': _length = 0; _state = State::ignoredString; break;
    case U'7': _terminal.saveCursor(); break;      // DECSC
    case U'8': _terminal.restoreCursor(); break;   // DECRC
    case U'D': _terminal.index(); break;           // IND
    case U'E': _terminal.nextLine(); break;        // NEL
    case U'H': _terminal.setTapStop(); break;      // HTS
    case U'M': _terminal.reverseIndex(); break;    // RI
    case U'=': _terminal.setAppKeypadMode(true); break;  // DECKPAM
    case U'>': _terminal.setAppKeypadMode(false); break; // DECKPNM
    case U'c': _terminal.fullReset(); break;       // RIS
    case U'n': _terminal.lockingShift(2); break;   // LS2
    case U'o': _terminal.lockingShift(3); break;   // LS3
    default:
        if (c >= 0x20 && c <= 0x2F) {
            _escIntermediate = c;
            _state = State::escapeIntermediate;
        }
        break; // unknown: the pair is dropped
    }
}

// Intermediates and the final byte are consumed whole, known or not, so a
// final byte never shows up as text.
void EscapeParser::_escapeIntermediate(char32_t c)
{
    if (c >= 0x30 && c <= 0x7E) {
        _state = State::ground;
        if (_escIntermediate != 0)
            _dispatchEscapeIntermediate(c);
    } else if (c >= 0x20 && c <= 0x2F) {
        _escIntermediate = 0;
    } else if (c == ESC) {
        _state = State::escape;
    } else if (c < 0x20 && c != CAN && c != SUB) {
        _control(c); // C0 controls act inside a sequence, as on DEC terminals
    } else {
        _state = State::ground;
    }
}

void EscapeParser::_dispatchEscapeIntermediate(char32_t final)
{
    switch (_escIntermediate) {
    case U'(': _terminal.designateCharset(0, final); break; // SCS G0
    case U')': _terminal.designateCharset(1, final); break; // SCS G1
    case U'*': _terminal.designateCharset(2, final); break; // SCS G2
    case U'+': _terminal.designateCharset(3, final); break; // SCS G3
    case U'#':
        if (final == U'8')
            _terminal.screenAlignment(); // DECALN
        break; // 3-6: double-size lines are not drawn
    // ESC - . / (96-character sets), ESC SP F/G (C1 forms), ESC % G/@ (UTF-8
    // is always on): nothing to change here.
    default: break;
    }
}

void EscapeParser::_startCsi()
{
    _params.clear();
    _subStart.clear();
    _subs.clear();
    _prefix = 0;
    _first = true;
    _digit = false;
    _fieldDigit = false;
    _inSub = false;
    _intermediate = false;
    _value = 0;
    _length = 0;
}

const char32_t *EscapeParser::_csi(const char32_t *p, const char32_t *end)
{
    while (p < end) {
        const char32_t c = *p++;
        if (++_length > kMaxSequenceLength) {
            _state = State::ground;
            return p;
        }
        if (c < 0x20 && c != ESC && c != CAN && c != SUB) {
            _control(c); // C0 controls act inside a sequence, as on DEC terminals
            continue;
        }
        if (_first) {
            _first = false;
            // A leading ';' is an empty first parameter, not a prefix.
            if (c >= 0x3A && c <= 0x3F && c != U';') {
                _prefix = c;
                continue;
            }
        }
        if (c >= U'0' && c <= U'9') {
            const std::int32_t d = static_cast<std::int32_t>(c - U'0');
            _value = _value > (kMaxParameter - d) / 10 ? kMaxParameter : _value * 10 + d;
            _digit = true;
            _fieldDigit = true;
        } else if (c == U';') {
            _digit = true; // the field before it counts, even empty
            _endField();
            _inSub = false;
        } else if (c == U':') {
            // A sub-parameter follows: its parameter is recorded even if empty.
            if (!_inSub) {
                _digit = true;
                _pushParam(_value);
            } else {
                _subs.push_back(_fieldDigit ? _value : kMissing);
            }
            _inSub = true;
            _value = 0;
            _fieldDigit = false;
        } else if (c >= 0x40 && c <= 0x7E) {
            _endField();
            _state = State::ground;
            // Intermediates change a sequence's meaning; none of those is supported.
            if (!_intermediate)
                _dispatchCsi(c);
            return p;
        } else if (c == CAN || c == SUB) {
            _state = State::ground;
            return p;
        } else if (c == ESC) {
            // A new sequence begins: the broken one is abandoned.
            _state = State::escape;
            return p;
        } else if (c >= 0x20 && c <= 0x2F) {
            _intermediate = true;
        }
    }
    return p;
}

void EscapeParser::_endField()
{
    if (_inSub)
        _subs.push_back(_fieldDigit ? _value : kMissing);
    else if (_digit)
        _pushParam(_value);
    _value = 0;
    _fieldDigit = false;
}

const char32_t *EscapeParser::_string(const char32_t *p, const char32_t *end)
{
    while (p < end) {
        const char32_t c = *p++;
        if (_state == State::stringEscape) {
            // ESC \ ends the string; ESC with anything else ends it as well.
            _state = State::ground;
            return p;
        }
        if (c == ESC) {
            _state = State::stringEscape;
            continue;
        }
        if (c == CAN || c == SUB || (c == BEL && _state == State::oscString)) {
            _state = State::ground;
            return p;
        }
        if (++_length > kMaxSequenceLength) {
            _state = State::ground;
            return p;
        }
    }
    return p;
}

void EscapeParser::_dispatchCsi(char32_t final)
{
    Terminal &t = _terminal;
    const std::size_t n = _params.size();
    switch (final) {
    case U'@': t.insertBlankChars(_param(0, 1)); break;        // ICH
    case U'A': t.moveCursorY(-_count()); break;                // CUU
    case U'B': t.moveCursorY(_count()); break;                 // CUD
    case U'C': t.moveCursorX(_count()); break;                 // CUF
    case U'D': t.moveCursorX(-_count()); break;                // CUB
    case U'E': t.cursorNextLine(_count()); break;              // CNL
    case U'F': t.cursorPrecedingLine(_count()); break;         // CPL
    case U'G': t.setCursorX(_count() - 1); break;              // CHA
    case U'H': case U'f':                                      // CUP, HVP
        if (n == 2)
            t.setCursor(_params[1] - 1, _params[0] - 1);
        else
            t.setCursor(0, 0);
        break;
    case U'I': t.forwardTab(_count()); break;                 // CHT
    case U'J': {                                               // ED
        switch (n == 1 ? _params[0] : 0) {
        case 0: t.eraseDisplayBelow(); break;
        case 1: t.eraseDisplayAbove(); break;
        case 2: t.eraseDisplay(); break;
        case 3: t.eraseScrollbackOnly(); break;
        default: break;
        }
        break;
    }
    case U'K': {                                               // EL
        switch (n == 1 ? _params[0] : 0) {
        case 0: t.eraseLineRight(); break;
        case 1: t.eraseLineLeft(); break;
        case 2: t.eraseLine(); break;
        default: break;
        }
        break;
    }
    case U'L': t.insertLines(_param(0, 1)); break;             // IL
    case U'M': t.deleteLines(_param(0, 1)); break;             // DL
    case U'P': t.deleteChars(_param(0, 1)); break;             // DCH
    case U'S': t.scrollUp(_param(0, 1)); break;                // SU
    case U'T': t.scrollDown(_param(0, 1)); break;              // SD
    case U'X': t.eraseChars(_param(0, 1)); break;              // ECH
    case U'Z': t.backTab(_count()); break;                     // CBT
    case U'a': t.moveCursorX(_count()); break;                 // HPR
    case U'b': t.repeatPreviousCharacter(_count()); break;     // REP
    case U'c': _deviceAttributes(); break;                     // DA
    case U'd': t.setCursorY(_param(0, 1) - 1); break;          // VPA
    case U'e': t.moveCursorY(_count()); break;                 // VPR
    case U'g':                                                 // TBC
        // As on the VT100 and in xterm only 0 and 3 mean anything.
        if (n == 1 && _params[0] == 3)
            t.clearAllTabStops();
        else if (n == 0 || _params[0] == 0)
            t.clearTabStopUnderCursor();
        break;
    case U'h': _mode(true); break;                             // SM, DECSET
    case U'l': _mode(false); break;                            // RM, DECRST
    case U'm':                                                 // SGR
        // A private prefix (CSI > 4 ; 2 m sets key modifiers elsewhere) is not rendition.
        if (_prefix == 0)
            _sgr();
        break;
    case U'n':                                                 // DSR
        if (n >= 1 && _params[0] == 5)
            t.sendOperatingStatus();
        else if (n >= 1 && _params[0] == 6)
            t.sendCursorPosition();
        break;
    case U'r':                                                 // DECSTBM
        if (n == 0)
            t.setMargins(0);
        else if (n == 1)
            t.setMargins(_params[0] - 1);
        else if (n == 2)
            t.setMargins(_params[0] - 1, _params[1] - 1);
        break;
    case U't':                                                 // window manipulation
        if (n == 3 && _params[0] == 8)
            t.requestResize(_params[2], _params[1]);
        else if (n >= 1 && _params[0] == 18)
            t.sendSize();
        break;
    default: break;
    }
}

void EscapeParser::_deviceAttributes()
{
    // Only the queries themselves are answered; a reply that comes back as
    // input (CSI ? 1 ; 2 c) must not be answered again.
    const bool plain = _params.empty() || (_params.size() == 1 && _params[0] == 0);
    if (!plain)
        return;
    if (_prefix == 0)
        _terminal.sendPrimaryDeviceAttributes();
    else if (_prefix == U'>')
        _terminal.sendSecondaryDeviceAttributes();
    else if (_prefix == U'=')
        _terminal.sendTertiaryDeviceAttributes();
}

void EscapeParser::_mode(bool on)
{
    if (_prefix == U'?') {
        for (std::int32_t m : _params)
            _decMode(m, on);
        return;
    }
    for (std::int32_t m : _params) {
        if (m == 4)
            _terminal.setInsertMode(on);    // IRM
        else if (m == 20)
            _terminal.setLineFeedMode(on);  // LNM
    }
}

void EscapeParser::_decMode(int mode, bool on)
{
    Terminal &t = _terminal;
    switch (mode) {
    case 1: t.setAppCursorKeysMode(on); break;   // DECCKM
    case 6: t.setOriginMode(on); break;          // DECOM
    case 7: t.setAutoWrapMode(on); break;        // DECAWM
    case 9: t.setMouseMode(on ? MouseMode::clickOnly : MouseMode::none); break;
    case 25: t.setCursorVisibleMode(on); break;  // DECTCEM
    case 47:
        if (on)
            t.useAltBuffer();
        else
            t.useMainBuffer();
        break;
    case 66: t.setAppKeypadMode(on); break;      // DECNKM
    case 1000: case 1001: case 10061000:
        t.setMouseMode(on ? MouseMode::upDownScroll : MouseMode::none);
        break;
    case 1002: t.setMouseMode(on ? MouseMode::upDownScrollDrag : MouseMode::none); break;
    case 1003: t.setMouseMode(on ? MouseMode::upDownScrollMove : MouseMode::none); break;
    case 1005: t.setMouseReportMode(on ? MouseReportMode::utf : MouseReportMode::normal); break;
    case 1006: t.setMouseReportMode(on ? MouseReportMode::sgr : MouseReportMode::normal); break;
    case 1015: t.setMouseReportMode(on ? MouseReportMode::urxvt : MouseReportMode::normal); break;
    // 47 and 1047 switch buffers only; the cursor stays where it is. 1048
    // saves or restores it, and 1049 does both.
    case 1047:
        if (on) {
            t.useAltBuffer();
        } else {
            t.useMainBuffer();
            t.clearAltBuffer();
        }
        break;
    case 1048:
        if (on)
            t.saveCursor();
        else
            t.restoreCursor();
        break;
    case 1049:
        if (on) {
            t.saveCursor();
            t.clearAltBuffer();
            t.useAltBuffer();
        } else {
            t.useMainBuffer();
            t.restoreCursor();
        }
        break;
    case 2004: t.setBracketedPasteMode(on); break;
    default: break;
    }
}

void EscapeParser::_sgr()
{
    CursorStyle &pen = _terminal.cursor();
    const std::size_t n = _params.size();
    if (n == 0) {
        pen.reset();
        return;
    }
    std::size_t i = 0;
    while (i < n) {
        const std::int32_t p = _params[i];
        if (const SubParams sub = _subParams(i); sub.size > 0) {
            _sgrWithSubParams(p, sub);
            ++i;
            continue;
        }
        if (p >= 30 && p <= 37) {
            pen.setForegroundColor16(static_cast<std::uint32_t>(p - 30));
        } else if (p >= 40 && p <= 47) {
            pen.setBackgroundColor16(static_cast<std::uint32_t>(p - 40));
        } else if (p >= 90 && p <= 97) {
            pen.setForegroundColor16(static_cast<std::uint32_t>(p - 90 + 8));
        } else if (p >= 100 && p <= 107) {
            pen.setBackgroundColor16(static_cast<std::uint32_t>(p - 100 + 8));
        } else if (p == 38 || p == 48) {
            const bool fg = p == 38;
            if (i + 1 >= n)
                return; // runs past the end: ignored
            const std::int32_t form = _params[i + 1];
            if (form == 5) {
                if (i + 2 >= n)
                    return;
                const std::int32_t idx = _params[i + 2];
                if (idx <= 255) {
                    if (fg)
                        pen.setForegroundColor256(static_cast<std::uint32_t>(idx));
                    else
                        pen.setBackgroundColor256(static_cast<std::uint32_t>(idx));
                }
                i += 3;
                continue;
            }
            if (form == 2) {
                if (i + 4 >= n)
                    return;
                const std::int32_t r = _params[i + 2], g = _params[i + 3], b = _params[i + 4];
                if (r <= 255 && g <= 255 && b <= 255) {
                    if (fg)
                        pen.setForegroundColorRgb(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(b));
                    else
                        pen.setBackgroundColorRgb(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(b));
                }
                i += 5;
                continue;
            }
            // Any other form: the 38 alone is skipped.
        } else {
            switch (p) {
            case 0: pen.reset(); break;
            case 1: pen.setBold(); break;
            case 2: pen.setFaint(); break;
            case 3: pen.setItalic(); break;
            case 4: pen.setUnderline(); break;
            case 5: pen.setBlink(); break;
            case 7: pen.setInverse(); break;
            case 8: pen.setInvisible(); break;
            case 9: pen.setStrikethrough(); break;
            case 21: pen.unsetBold(); break;
            case 22: pen.unsetFaint(); break;
            case 23: pen.unsetItalic(); break;
            case 24: pen.unsetUnderline(); break;
            case 25: pen.unsetBlink(); break;
            case 27: pen.unsetInverse(); break;
            case 28: pen.unsetInvisible(); break;
            case 29: pen.unsetStrikethrough(); break;
            case 39: pen.resetForegroundColor(); break;
            case 49: pen.resetBackgroundColor(); break;
            default: break;
            }
        }
        ++i;
    }
}

// The colon forms, read as xterm does: 4:n is an underline style (any style
// but 0 draws the one underline there is), 38:5:n and 38:2:[id:]r:g:b (48
// alike) are colours; any other colon form leaves the pen as it is.
void EscapeParser::_sgrWithSubParams(std::int32_t p, SubParams sub)
{
    CursorStyle &pen = _terminal.cursor();
    if (p == 4) {
        if (sub.at(0) == 0)
            pen.unsetUnderline();
        else
            pen.setUnderline();
        return;
    }
    if (p != 38 && p != 48)
        return;
    const bool fg = p == 38;
    auto inRange = [](std::int32_t v) { return v >= 0 && v <= 255; };
    if (sub.at(0) == 5) {
        if (sub.size < 2 || !inRange(sub.at(1)))
            return;
        const auto idx = static_cast<std::uint32_t>(sub.at(1));
        if (fg)
            pen.setForegroundColor256(idx);
        else
            pen.setBackgroundColor256(idx);
        return;
    }
    if (sub.at(0) != 2 || sub.size < 4)
        return;
    // Four values after the 2: the first is the colour space id.
    const std::size_t first = sub.size >= 5 ? 2 : 1;
    std::uint32_t rgb[3];
    for (std::size_t k = 0; k < 3; ++k) {
        const std::int32_t v = sub.at(first + k) == kMissing ? 0 : sub.at(first + k);
        if (!inRange(v))
            return;
        rgb[k] = static_cast<std::uint32_t>(v);
    }
    if (fg)
        pen.setForegroundColorRgb(rgb[0], rgb[1], rgb[2]);
    else
        pen.setBackgroundColorRgb(rgb[0], rgb[1], rgb[2]);
}

} // namespace tolvex::emu
