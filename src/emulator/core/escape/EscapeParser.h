#pragma once

#include "emulator/core/escape/ControlSequence.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tolvex::emu {

class Terminal;

// Turns the output stream (code points) into control functions of the
// terminal: it only tokenises, and hands each control, ESC sequence and
// control sequence to the tables of ControlFunctions. A state machine: a
// sequence split across writes resumes where it stopped, so the outcome never
// depends on how the output was cut.
class EscapeParser {
public:
    // Control sequences and strings longer than this are abandoned, so an
    // unterminated one cannot hold later output back.
    static constexpr int kMaxSequenceLength = 4096;

    explicit EscapeParser(Terminal &terminal);

    void write(std::u32string_view text);

private:
    enum class State : std::uint8_t {
        ground,
        escape,
        escapeIntermediate, // ESC followed by 0x20-0x2F: waiting for the final byte
        csi,
        oscString,     // ESC ]
        ignoredString, // ESC P, ESC X, ESC ^, ESC _: consumed without effect
        stringEscape,  // ESC inside a string
    };

    const char32_t *_ground(const char32_t *p, const char32_t *end);
    const char32_t *_csi(const char32_t *p, const char32_t *end);
    const char32_t *_plainCsi(const char32_t *p, const char32_t *end);
    static const char32_t *_plainFields(const char32_t *p, const char32_t *stop, ControlSequence &s,
                                        std::uint64_t &value);
    const char32_t *_string(const char32_t *p, const char32_t *end);
    void _escape(char32_t c);
    void _escapeIntermediate(char32_t c);
    void _startCsi();

    Terminal &_terminal;
    State _state = State::ground;
    // The intermediate of the ESC sequence being parsed; 0 once a second one
    // makes it a sequence the terminal does not know.
    char32_t _escIntermediate = 0;
    // Where the control sequence being parsed stopped when the text ran out.
    bool _first = false;      // nothing after CSI yet: a private marker may come
    bool _digit = false;      // a parameter has been seen, so ";" or the final byte records one
    bool _fieldDigit = false; // the current sub-parameter has a digit
    bool _inSub = false;      // the current field follows a colon
    std::int32_t _value = 0;
    int _length = 0;
    // The text of the operating system command being read, and whether the
    // string being read is one (an ESC inside it may end it with ST).
    std::u32string _osc;
    bool _inOsc = false;
    // Reused for every sequence; on the heap, as it holds the largest one.
    std::unique_ptr<ControlSequence> _sequence;
};

} // namespace tolvex::emu
