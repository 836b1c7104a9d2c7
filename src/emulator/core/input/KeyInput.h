#pragma once

#include "emulator/core/input/InputModes.h"
#include "emulator/core/input/TargetPlatform.h"
#include "emulator/core/input/TerminalKey.h"

#include <optional>
#include <string>
#include <vector>

namespace tolvex::emu {

// Key and mouse encoders answer with code points; the session encodes them for
// the wire, like every other text that goes to the terminal's output callback.

// One key press. `modes` are the terminal's current modes (its alternate-buffer
// flag included); the event must not outlive them. The modifiers are in the
// order shift, ctrl, alt; designated initializers keep callers from mixing them.
struct TerminalKeyboardEvent {
    TerminalKey key;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    const InputModes &modes;
    TerminalTargetPlatform platform = TerminalTargetPlatform::unknown;

    bool altBuffer() const { return modes.altBuffer; }
};

class TerminalInputHandler {
public:
    virtual ~TerminalInputHandler() = default;
    // The text the key sends, or none when this handler does not answer it.
    virtual std::optional<std::u32string> call(const TerminalKeyboardEvent &event) const = 0;
};

// Looks the key up in the built-in key table. The cursor-key condition follows
// the application cursor-key mode (ESC [ ? 1 h), the keypad condition the
// application keypad mode (ESC =), the screen condition the alternate buffer.
class KeytabInputHandler final : public TerminalInputHandler {
public:
    std::optional<std::u32string> call(const TerminalKeyboardEvent &event) const override;
    // The command the key runs in the view instead of sending text
    // (scrollPageUp, scrollPageDown, pasteSelection), or none.
    static std::optional<std::string> command(const TerminalKeyboardEvent &event);
    // Puts the modifier digit (2 Shift, 3 Alt, 5 Control, summed over what is
    // held, plus one) in place of every "*"; unchanged without modifiers.
    static std::u32string insertModifiers(const TerminalKeyboardEvent &event, std::u32string text);
};

// Control with a letter and nothing else: the control character (A is 1, Z is
// 26); Control with / or - US (with Shift, ? is DEL and _ is US), with Space
// NUL, with [ \ ] ESC, FS and GS; on the digit row, as xterm, 2 (or @) NUL,
// 3 ESC, 4 FS, 5 GS, 6 (or ^) RS, 7 US and 8 DEL.
class CtrlInputHandler final : public TerminalInputHandler {
public:
    std::optional<std::u32string> call(const TerminalKeyboardEvent &event) const override;
};

// Alt, as xterm with meta-sends-escape: ESC and the letter as typed (Shift
// gives the capital), ESC and the digit or punctuation character unshifted,
// and with Control ESC and the control character.
class AltInputHandler final : public TerminalInputHandler {
public:
    std::optional<std::u32string> call(const TerminalKeyboardEvent &event) const override;
};

// Asks its handlers in order; the first answer wins. The default order is the
// key table, the Control rule, the Alt rule.
class CascadeInputHandler final : public TerminalInputHandler {
public:
    CascadeInputHandler();
    explicit CascadeInputHandler(std::vector<const TerminalInputHandler *> handlers);
    std::optional<std::u32string> call(const TerminalKeyboardEvent &event) const override;

private:
    std::vector<const TerminalInputHandler *> _handlers;
};

// The shared default cascade; stateless, so every terminal may use it.
const TerminalInputHandler &defaultInputHandler();

} // namespace tolvex::emu
