#pragma once

#include "emulator/core/Terminal.h"

#include <array>
#include <string_view>

namespace tolvex::emu {

class ControlSequence;

// The control functions the terminal knows, as tables: C0 controls by code,
// ESC sequences by intermediate and final byte, control sequences by private
// marker, intermediate and final byte. Each entry is one handler named for its
// mnemonic (CUP, ED, SGR, DECSET ...) that turns the parameters into a call of
// the terminal; what a rendition or a mode number means is the terminal's.
// Anything not in a table has no effect.
class ControlFunctions {
public:
    // Inline: a CR and an LF end nearly every line of output.
    static void executeC0(Terminal &terminal, char32_t code) {
        if (code < kC0.size() && kC0[code])
            (terminal.*kC0[code])();
    }
    static void dispatchEsc(Terminal &terminal, char32_t intermediate, char32_t final);
    static void dispatchCsi(Terminal &terminal, const ControlSequence &sequence);
    // A complete operating system command: its text between ESC ] and the
    // terminator, and whether that was BEL (else ST).
    static void dispatchOsc(Terminal &terminal, std::u32string_view text, bool bel);

private:
    using C0Function = void (Terminal::*)();
    // A C0 control takes no parameters, so the terminal's operation is its handler.
    static constexpr std::array<C0Function, 0x20> kC0 = [] {
        std::array<C0Function, 0x20> t{};
        t[0x07] = &Terminal::bell;            // BEL
        t[0x08] = &Terminal::backspaceReturn; // BS
        t[0x09] = &Terminal::tab;             // HT
        t[0x0A] = &Terminal::lineFeed;        // LF
        t[0x0B] = &Terminal::lineFeed;        // VT
        t[0x0C] = &Terminal::lineFeed;        // FF
        t[0x0D] = &Terminal::carriageReturn;  // CR
        t[0x0E] = &Terminal::shiftOut;        // SO
        t[0x0F] = &Terminal::shiftIn;         // SI
        return t;
    }();
};

} // namespace tolvex::emu
