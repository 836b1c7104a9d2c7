#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tolvex::emu {

class Terminal;

// Turns the output stream (code points) into calls of the terminal's
// operations. A state machine: a sequence split across writes resumes where it
// stopped, so the outcome never depends on how the output was cut.
class EscapeParser {
public:
    // Control sequences and strings longer than this are abandoned, so an
    // unterminated one cannot hold later output back.
    static constexpr int kMaxSequenceLength = 4096;
    static constexpr std::int32_t kMaxParameter = 0x7FFFFFFF;

    explicit EscapeParser(Terminal &terminal);

    void write(std::u32string_view text);

private:
    enum class State : std::uint8_t {
        ground,
        escape,
        charset,   // ESC ( or ESC ): waiting for the set's name
        csi,
        oscString, // ESC ]
        ignoredString, // ESC P, ESC X, ESC ^, ESC _: consumed without effect
        stringEscape,  // ESC inside a string
    };

    const char32_t *_ground(const char32_t *p, const char32_t *end);
    const char32_t *_csi(const char32_t *p, const char32_t *end);
    const char32_t *_string(const char32_t *p, const char32_t *end);
    void _escape(char32_t c);
    void _control(char32_t c);
    void _startCsi();
    void _dispatchCsi(char32_t final);
    void _sgr();
    void _mode(bool on);
    void _decMode(int mode, bool on);
    void _deviceAttributes();
    int _param(std::size_t i, int def) const { return i < _params.size() ? _params[i] : def; }
    // First parameter with "default 1" and "0 → 1".
    int _count() const
    {
        const int n = _param(0, 1);
        return n == 0 ? 1 : n;
    }

    Terminal &_terminal;
    State _state = State::ground;
    int _charsetSlot = 0;
    // The control sequence being parsed.
    char32_t _prefix = 0;
    bool _first = false;
    bool _digit = false;
    bool _intermediate = false;
    std::int32_t _value = 0;
    int _length = 0;
    std::vector<std::int32_t> _params;
};

} // namespace tolvex::emu
