#pragma once

namespace tolvex::emu {

class ControlSequence;
class Terminal;

// The control functions the terminal knows, as tables: C0 controls by code,
// ESC sequences by intermediate and final byte, control sequences by private
// marker, intermediate and final byte. Each entry is one handler named for its
// mnemonic (CUP, ED, SGR, DECSET ...) that turns the parameters into a call of
// the terminal; what a rendition or a mode number means is the terminal's.
// Anything not in a table has no effect.
class ControlFunctions {
public:
    static void executeC0(Terminal &terminal, char32_t code);
    static void dispatchEsc(Terminal &terminal, char32_t intermediate, char32_t final);
    static void dispatchCsi(Terminal &terminal, const ControlSequence &sequence);
};

} // namespace tolvex::emu
