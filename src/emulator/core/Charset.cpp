#include "emulator/core/Charset.h"

namespace tolvex::emu {

void Charset::use(int slot) {
    if (slot < 0 || slot >= kSlots)
        return;
    _active = slot;
    _refresh();
}

void Charset::designate(int slot, char32_t name) {
    if (slot < 0 || slot >= kSlots)
        return;
    if (name == U'0')
        _designations[slot] = Translator::decSpecialGraphics;
    else if (name == U'B')
        _designations[slot] = Translator::ascii;
    else
        return;
    _refresh();
}

void Charset::save() {
    _savedDesignations = _designations;
    _savedActive = _active;
}

void Charset::restore() {
    _designations = _savedDesignations;
    _active = _savedActive;
    _refresh();
}

void Charset::_refresh() {
    Translator t = _designations[_active];
    _current = t == Translator::none ? Translator::ascii : t;
}

char32_t Charset::decSpecialGraphics(char32_t cp) {
    static constexpr char32_t map[32] = {
        0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
        0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
        0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
    };
    return cp >= 95 && cp <= 126 ? map[cp - 95] : cp;
}

} // namespace tolvex::emu
