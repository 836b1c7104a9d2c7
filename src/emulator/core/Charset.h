#pragma once

#include <array>
#include <cstdint>

namespace tolvex::emu {

// The G0-G3 character sets of one buffer. Only ASCII ("B") and DEC Special
// Graphics ("0", the line-drawing set) are known; other designations are ignored.
class Charset {
public:
    enum class Translator : std::uint8_t { none, ascii, decSpecialGraphics };

    char32_t translate(char32_t cp) const {
        return _current == Translator::decSpecialGraphics ? decSpecialGraphics(cp) : cp;
    }
    bool isAscii() const { return _current != Translator::decSpecialGraphics; }

    void use(int slot);
    void designate(int slot, char32_t name);
    void save();
    void restore();
    int activeSlot() const { return _active; }

    static char32_t decSpecialGraphics(char32_t cp);

private:
    void _refresh();

    static constexpr int kSlots = 4;
    std::array<Translator, kSlots> _designations{};
    std::array<Translator, kSlots> _savedDesignations{};
    int _active = 0;
    int _savedActive = 0;
    Translator _current = Translator::ascii;
};

} // namespace tolvex::emu
