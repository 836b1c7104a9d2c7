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
    // An empty colon sub-parameter, as in CSI 38:2::255:0:0 m.
    static constexpr std::int32_t kMissing = -1;

    explicit EscapeParser(Terminal &terminal);

    void write(std::u32string_view text);

private:
    enum class State : std::uint8_t {
        ground,
        escape,
        escapeIntermediate, // ESC followed by 0x20-0x2F: waiting for the final byte
        csi,
        oscString, // ESC ]
        ignoredString, // ESC P, ESC X, ESC ^, ESC _: consumed without effect
        stringEscape,  // ESC inside a string
    };

    const char32_t *_ground(const char32_t *p, const char32_t *end);
    const char32_t *_csi(const char32_t *p, const char32_t *end);
    const char32_t *_string(const char32_t *p, const char32_t *end);
    void _escape(char32_t c);
    void _escapeIntermediate(char32_t c);
    void _dispatchEscapeIntermediate(char32_t final);
    void _control(char32_t c);
    void _startCsi();
    void _dispatchCsi(char32_t final);
    void _sgr();
    void _mode(bool on);
    void _decMode(int mode, bool on);
    void _deviceAttributes();
    void _pushParam(std::int32_t value)
    {
        _params.push_back(value);
        _subStart.push_back(static_cast<std::uint32_t>(_subs.size()));
    }
    void _endField();
    // The colon sub-parameters that follow parameter i (kMissing where empty).
    struct SubParams {
        const std::int32_t *data;
        std::size_t size;
        std::int32_t at(std::size_t k) const { return data[k]; }
    };
    SubParams _subParams(std::size_t i) const
    {
        const std::size_t begin = _subStart[i];
        const std::size_t end = i + 1 < _subStart.size() ? _subStart[i + 1] : _subs.size();
        return {_subs.data() + begin, end - begin};
    }
    void _sgrWithSubParams(std::int32_t p, SubParams sub);
    int _param(std::size_t i, int def) const { return i < _params.size() ? _params[i] : def; }
    // First parameter with "default 1" and "0 → 1".
    int _count() const
    {
        const int n = _param(0, 1);
        return n == 0 ? 1 : n;
    }

    Terminal &_terminal;
    State _state = State::ground;
    // The intermediate of the ESC sequence being parsed; 0 once a second one
    // makes it a sequence the terminal does not know.
    char32_t _escIntermediate = 0;
    // The control sequence being parsed.
    char32_t _prefix = 0;
    bool _first = false;
    bool _digit = false;
    bool _intermediate = false;
    bool _fieldDigit = false; // the current parameter or sub-parameter has a digit
    bool _inSub = false;      // the current field follows a colon
    std::int32_t _value = 0;
    int _length = 0;
    // Parameters split at ";"; the colon sub-parameters of parameter i are
    // _subs[_subStart[i] …], so handlers that know no sub-parameters see only
    // the parameters.
    std::vector<std::int32_t> _params;
    std::vector<std::uint32_t> _subStart;
    std::vector<std::int32_t> _subs;
};

} // namespace tolvex::emu
